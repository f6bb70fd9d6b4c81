/*
 * Builds the trust question from the server identity: the refusal and description texts, with the
 * changed-key caption and question when the trust state is Changed, and returns the person's
 * answer, defaulting to No.
 */
#include "app/TTrustQuestion.h"

#include "app/TDialogService.h"
#include "backup/trust/TIdentityText.h"
#include "common/Texts.h"

bool TTrustQuestion::Ask(TDialogService& dialogs, QWidget* parent,
                         const TServerIdentity& identity) {
    namespace S = Texts::Security;
    const bool changed = identity.Trust == TTrustState::Changed;
    return dialogs.Confirm(parent, changed ? S::ChangedKeyCaption : S::TrustCaption,
                           TIdentityText::Refusal(identity) + "\n\n" +
                               TIdentityText::Describe(identity) + "\n" +
                               (changed ? S::ChangedKeyQuestion : S::TrustQuestion),
                           TDefaultAnswer::No);
}
