#pragma once

class MSComm;

// What the window's Load puts into its serial control before it opens the port: port 1 at 9600
// baud, no parity, 8 data bits, 1 stop bit; a notification for every received byte and one byte
// per read. The tests that drive the control as the window does take it from here.
void putPanelSettings(MSComm &comm);
