#pragma once

#include <string>

#include "backup/http/THttpClientError.h"
#include "common/EMurnoError.h"

// An HTTP exchange that did not complete: the Windows Sockets style number and English
// description of the transport failure (the text is the description). Never holds the
// address.
class EHttpTransportError : public EMurnoError {
  public:
    EHttpTransportError(int number, const std::string& description)
        : EMurnoError(THttpClientError::Kind(number), description), FNumber(number) {}
    int Number() const { return FNumber; }

  private:
    int FNumber;
};
