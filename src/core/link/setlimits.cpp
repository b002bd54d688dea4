#include "core/link/setlimits.h"

#include "core/link/supplylink.h"

// The link refuses to send anything above its wire limit; what the user is
// offered is exactly that, so nothing offered is refused on the way.
SetLimits setLimitsNow(const SupplyLink &link)
{
    return {link.WireLimitVolts(), link.WireLimitAmps()};
}

bool withinLimit(double value, double limit)
{
    return value >= 0.0 && value <= limit;
}
