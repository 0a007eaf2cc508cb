// The settings-file reader on any text: it accepts a document or throws
// ArchiveTextError; what it accepts it writes back to text that reads the
// same values and param lines.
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
    // Param lines come back with their names and the same bits.
    if (again.params.size() != document.params.size())
        std::abort();
    for (size_t i = 0; i < document.params.size(); ++i)
        if (again.params[i].name != document.params[i].name ||
            !(ArchiveValue::Double(again.params[i].value) == ArchiveValue::Double(document.params[i].value)))
            std::abort();
    return 0;
}
