#pragma once
// The keys of the exchange: F5 fetches, by pressing the connect button (a click that arrives
// while a run is in progress does nothing, like any other click on the exchange buttons).
class TForm1;

namespace kodrun {

void InstallExchangeKeys(TForm1& form);

}  // namespace kodrun
