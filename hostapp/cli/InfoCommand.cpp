/*
 * Prints the plug-in's identity and a table of its parameters to stdout. Constructing the
 * PluginHost loads the bundle and queries it, so a bundle that cannot be used ends the command
 * with an exception before anything is printed.
 */
#include <cstdio>

#include "ArchiveText.h"
#include "Commands.h"
#include "FractalNoiseSchema.h"
#include "PluginHost.h"

namespace epihost::cli {

int RunInfo(const InfoOptions& options)
{
    PluginHost host(options.bundle.empty() ? DefaultBundlePath() : std::filesystem::path(options.bundle));
    std::printf("bundle:      %s\n", host.Bundle().Directory().c_str());
    std::printf("identifier:  %s\n", host.Bundle().Identifier().c_str());
    std::printf("signature:   %s (0x%08X)\n", SignatureText(host.Signature()).c_str(), unsigned(host.Signature()));
    std::printf("category:    %s\n", host.Category().c_str());
    std::printf("filter:      %s\n", host.FilterName().c_str());
    // This is the count the plug-in declared; the table below has at most kParamValueCount rows
    // and can be shorter.
    std::printf("parameters:  %d\n", int(host.ParamCount()));
    std::printf("\n  %-5s %-11s %-16s %-8s %10s %10s %10s\n", "index", "option", "name", "kind", "default", "min", "max");
    for (size_t i = 0; i < host.Params().size(); ++i) {
        const ParamDescription& p = host.Params()[i];
        // The remaining fields hold nothing useful for such an entry, so its row stops after the
        // option name.
        if (!p.described) {
            std::printf("  %-5zu %-11s (not described by the plug-in)\n", i, AnimatableName(int(i)));
            continue;
        }
        const char* kind = p.kind == EPIPARAM_REAL ? "real" : p.kind == EPIPARAM_INTEGER ? "integer" : "?";
        std::printf("  %-5zu %-11s %-16s %-8s %10s %10s %10s\n", i, AnimatableName(int(i)), p.name.c_str(), kind,
                    NumberText(p.defaultValue).c_str(), NumberText(p.min).c_str(), NumberText(p.max).c_str());
    }
    host.WarnHostErrors();
    return 0;
}

}  // namespace epihost::cli
