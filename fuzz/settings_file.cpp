// The settings-file reader on any text: it accepts a document or throws
// ArchiveTextError; what it accepts it writes back to text that reads the
// same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ArchiveText.h"
#include "FractalNoiseSchema.h"

using namespace epihost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ArchiveDocument document;
    try {
        document = ParseArchiveText(text, "fuzz", cli::LookupSchema);
    } catch (const ArchiveTextError&) {
        return 0;
    }
    const std::string written = FormatArchiveText(document, cli::LookupSchema(document.signature));
    const ArchiveDocument again = ParseArchiveText(written, "rewritten", cli::LookupSchema);
    if (!(again.signature == document.signature && again.values == document.values))
        std::abort();
    return 0;
}
