#pragma once

#include "common/EMurnoError.h"
#include "common/Texts.h"

// Raised when a backup is asked for while another one holds the data folder, in this
// process or in another (the window and the command-line tool share the temporary folder).
class EBackupRunning : public EMurnoError {
  public:
    EBackupRunning() : EMurnoError(TErrorKind::Busy, Texts::Backup::cBackupRunning) {}
};
