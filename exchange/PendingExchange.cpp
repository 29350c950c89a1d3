// Placeholder bodies awaiting the exchange work (connect and refresh, the server name box,
// archive load and save), which replaces this file with exchange/Connect.cpp and
// exchange/Archive.cpp. Until then each of these handlers shows nothing and does nothing.
#include "ui/TForm1.h"

// Awaiting the exchange work: connect / disconnect and the refresh run.
void TForm1::SpeedButton1Click() {}

// Awaiting the exchange work: the refresh from the server.
void TForm1::SpeedButton4Click() {}

// Awaiting the exchange work: trimming and checking the server name.
void TForm1::EditNetCompExit() {}

// Awaiting the exchange work: waiting for the connection.
void TForm1::WaitForConnection(int /*TimeoutMs*/) {}

// Awaiting the exchange work: archive load.
void TForm1::SpeedButton2Click() {}

// Awaiting the exchange work: archive save.
void TForm1::SpeedButton3Click() {}
