#include "runtime/sys/printerconfig.h"

#include "runtime/sys/cupsprinterconfig.h"

namespace rt {

namespace {
std::unique_ptr<PrinterConfig> &installed()
{
    static std::unique_ptr<PrinterConfig> c;
    return c;
}
} // namespace

PrinterConfig &printerConfig()
{
    if (installed())
        return *installed();
    static CupsPrinterConfig cups;
    return cups;
}

std::unique_ptr<PrinterConfig> setPrinterConfig(std::unique_ptr<PrinterConfig> config)
{
    std::unique_ptr<PrinterConfig> old = std::move(installed());
    installed() = std::move(config);
    return old;
}

} // namespace rt
