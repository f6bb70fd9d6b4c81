#pragma once

#include <QDialog>
#include <optional>

#include "sites/TSchedule.h"

class QComboBox;
class QTimeEdit;

// A site's schedule: off, daily at a time, or weekly on a day at a time.
class TScheduleDialog : public QDialog {
    Q_OBJECT

  public:
    TScheduleDialog(QWidget* parent, const TSchedule& present);
    TSchedule Chosen() const;

    // Shows the dialog; nothing when the person cancels.
    static std::optional<TSchedule> Ask(QWidget* parent, const TSchedule& present);

  private:
    QComboBox* FKind;
    QComboBox* FDay;
    QTimeEdit* FTime;
};
