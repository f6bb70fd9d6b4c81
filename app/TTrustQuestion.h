#pragma once

#include <memory>

#include "backup/base/TServerIdentity.h"

class QWidget;
class TDialogService;

// The question whether to trust a server, the same wherever a connection met it (a backup,
// "Test spojení"): the refusal, what the server presented, and "Ne" as the default. A
// changed key is asked about under a warning that names the old and the new key.
class TTrustQuestion {
  public:
    static bool Ask(TDialogService& dialogs, QWidget* parent, const TServerIdentity& identity);
};
