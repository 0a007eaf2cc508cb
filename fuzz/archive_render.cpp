// Any archived value sequence, read by the plug-in's Serialize through the
// host's archive, then rendered into a small image through EntryPoint. The
// values' types follow the plug-in's archive order; their bits come from the
// input, so every double (NaN, infinities, huge) and every integer is tried.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ExitCodes.h"
#include "FractalNoiseSchema.h"
#include "PluginHost.h"

using namespace epihost;
using namespace epihost::cli;

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// Loaded once, before the first input, so that what loading keeps for good
// is not taken for a leak of an input.
PluginHost* g_host = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_host = new PluginHost(FN_BUNDLE_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return -1;
    PluginHost& host = *g_host;
    const ArchiveSchema* schema = LookupSchema(host.Signature());
    std::vector<ArchiveValue> values;
    for (const auto& field : schema->fields) {
        // Complexity is the number of octaves: the render's work grows with
        // it by design, so it stays within what the dialog allows.
        if (field.name == "complexity") {
            const double c = Take<double>(data, size);
            values.push_back(ArchiveValue::Double(c >= -100 && c <= 100 ? c : 3.0));
            continue;
        }
        switch (field.type) {
        case ValueType::Long: values.push_back(ArchiveValue::Long(Take<SInt32>(data, size))); break;
        case ValueType::ULong: values.push_back(ArchiveValue::ULong(Take<UInt32>(data, size))); break;
        case ValueType::Double: values.push_back(ArchiveValue::Double(Take<double>(data, size))); break;
        }
    }
    try {
        host.LoadSettings(values);
    } catch (const CliError&) {
        return 0;
    }
    for (int i = 0; i < 5; ++i)
        host.Session().SetParamValue(i, Take<double>(data, size));
    Offscreen& image = host.Session().CreateOffscreen(13, 7, Take<uint8_t>(data, size) % 2 ? 64 : 32);
    host.Render(image, {0, 0, 13, 7}, 0, 0, 0);
    host.Session().Destroy(image);
    host.TakeHostErrors();
    return 0;
}
