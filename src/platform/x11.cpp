#include "x11.h"

#include <QByteArray>
#include <QtGlobal>

// Qt's X11 windows share their pixels with the X server through shared memory,
// and before painting over pixels the server may still be reading, Qt waits
// for the server's answer to a question asked for the purpose: a round trip on
// every tick that repaints. The program's windows are small and repaint a few
// rows or a small picture at a time, which cost less to send down the
// connection.
void SendX11PixelsDownTheConnection()
{
    qputenv("QT_XCB_NO_MITSHM", "1");
}
