#pragma once

class QCoreApplication;

// Qt's own texts in Czech (the buttons of message boxes read Ano, Ne, Storno), from the
// translations Qt ships; without them a Czech window asks with English buttons.
class TQtCzech {
  public:
    // Installs them on the application; false when the system has none.
    static bool Install(QCoreApplication& application);
};
