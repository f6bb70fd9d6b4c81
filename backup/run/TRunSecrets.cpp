/*
 * Builds the mask of a run's passwords, each registered together with the user names it goes with.
 */
#include "backup/run/TRunSecrets.h"

#include "backup/http/THttpAddress.h"
#include "common/EMurnoError.h"

TSecretMask TRunSecrets::Of(const TRunSettings& settings) {
    TSecretMask mask;
    mask.AddSecret(settings.FtpPassword, {settings.FtpUserName});
    std::string scriptUser;
    try {
        const THttpAddress address(settings.BackupScript);
        if (address.HasUserInfo()) {
            scriptUser = address.User();
            mask.AddSecret(address.Password(), {scriptUser});
        }
    } catch (const EMurnoError&) {
        // An address that cannot be requested sends no password either.
    }
    // The backup password is paired with both user names; scriptUser stays empty when the address
    // carries none or could not be parsed.
    mask.AddSecret(settings.BackupPassword, {settings.FtpUserName, scriptUser});
    return mask;
}
