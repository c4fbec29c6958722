// Until the application object joins the build there is no application: the
// printer utility works with a site of its own, over the machine it runs on.
#include "printerutil/printer_util_site.h"

CPrinterUtilSite& ApplicationPrinterUtilSite() {
    static CStandalonePrinterUtilSite site;
    return site;
}
