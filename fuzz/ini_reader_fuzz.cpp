// The INI reader on arbitrary text: it throws only IniError; taking any value
// throws only IniInterpolationError; and the writer's text of a file that
// read without a fault reads again to the same values. (After a fault the
// kept part need not: configparser too keeps an empty key from a line it
// reports, and then can't read its own output.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ini/ini.h"
#include "fuzz_values.h"

namespace {

void take_all(const lumeridge::core::IniDocument& doc) {
    for (const auto& [section, options] : doc.sections()) {
        for (const auto& [key, raw] : options) {
            try {
                (void)doc.get(section, key);
            } catch (const lumeridge::core::IniInterpolationError&) {
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumeridge::core;
    IniDocument doc;
    bool faultless = true;
    try {
        doc.read(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const IniInterpolationError&) {
        lumeridge::fuzz::report("reading raised an interpolation error", "", "");
    } catch (const IniError&) {
        faultless = false;
    }
    take_all(doc);
    const std::string written = doc.write();
    IniDocument again;
    try {
        again.read(written);
    } catch (const IniError& e) {
        if (faultless) lumeridge::fuzz::report("the written text does not read again", written, e.what());
        return 0;
    }
    if (faultless && (again.sections() != doc.sections() || again.defaults() != doc.defaults()))
        lumeridge::fuzz::report("the written text reads again to other values", written, again.write());
    return 0;
}
