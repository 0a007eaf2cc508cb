// A person at the desktop. The loop waits on the desktop's input for as long
// as it takes; the host's buttons, the close box and Escape stop it, and the
// session carries out the answer before the loop turns again.
#include "EditFrontEnd.h"
#include "platform/Events.h"

namespace epihost::cli {

namespace {

class DesktopFrontEnd : public EditFrontEnd {
public:
    explicit DesktopFrontEnd(PlatformBackend* desktop) { SetPlatformBackend(desktop); }
    ~DesktopFrontEnd() override { SetPlatformBackend(nullptr); }

    void Run(EditSession& session) override
    {
        while (session.IsOpen()) {
            RunCurrentEventLoop(kEventDurationForever);
            session.TakeHostAnswer();
        }
    }
};

}  // namespace

std::unique_ptr<EditFrontEnd> MakeDesktopFrontEnd(PlatformBackend* desktop)
{
    return std::make_unique<DesktopFrontEnd>(desktop);
}

}  // namespace epihost::cli
