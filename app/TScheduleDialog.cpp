/*
 * Edits a site's TSchedule with a kind combo, a weekday combo and a time field. The kind index is
 * the TKind value cast to int, and the day index is Weekday minus 1. Chosen() converts back the
 * same way. Ask shows the dialog modally and returns Chosen() only on acceptance.
 */
#include "app/TScheduleDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QTimeEdit>

#include "common/Texts.h"

namespace S = Texts::Sites;

TScheduleDialog::TScheduleDialog(QWidget* parent, const TSchedule& present)
    : QDialog(parent),
      FKind(new QComboBox(this)),
      FDay(new QComboBox(this)),
      FTime(new QTimeEdit(this)) {
    setWindowTitle(QString::fromUtf8(S::ScheduleTitle));
    FKind->setObjectName("cmbScheduleKind");
    FDay->setObjectName("cmbScheduleDay");
    FTime->setObjectName("edtScheduleTime");
    // The item order has to follow the TKind enumerator values, because the index is cast to TKind
    // and from it.
    for (const char* kind : {S::ScheduleOff, S::ScheduleDaily, S::ScheduleWeekly}) {
        FKind->addItem(QString::fromUtf8(kind));
    }
    for (const char* day : S::Weekdays) {
        FDay->addItem(QString::fromUtf8(day));
    }
    FTime->setDisplayFormat("HH:mm");
    FKind->setCurrentIndex(static_cast<int>(present.Kind));
    // Weekday is 1-based, so Weekday 1 selects the first entry of S::Weekdays.
    FDay->setCurrentIndex(present.Weekday - 1);
    // Seconds are left at zero, and only hours and minutes are read back.
    FTime->setTime(QTime(present.Hour, present.Minute));
    // The day applies only to weekly schedules, and the time to daily and weekly ones. The lambda
    // runs once for the initial state and again on every kind change.
    const auto follow = [this] {
        FDay->setEnabled(FKind->currentIndex() == static_cast<int>(TSchedule::TKind::Weekly));
        FTime->setEnabled(FKind->currentIndex() != static_cast<int>(TSchedule::TKind::Off));
    };
    connect(FKind, &QComboBox::currentIndexChanged, this, follow);
    follow();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(FKind);
    form->addRow(QString::fromUtf8(S::ScheduleDay), FDay);
    form->addRow(QString::fromUtf8(S::ScheduleTime), FTime);
    form->addRow(buttons);
}

TSchedule TScheduleDialog::Chosen() const {
    TSchedule schedule;
    schedule.Kind = static_cast<TSchedule::TKind>(FKind->currentIndex());
    // Adding 1 undoes the -1 used when the dialog was filled.
    schedule.Weekday = FDay->currentIndex() + 1;
    schedule.Hour = FTime->time().hour();
    schedule.Minute = FTime->time().minute();
    return schedule;
}

// The dialog lives on the stack for the modal exec. Cancel or closing the window gives nullopt.
std::optional<TSchedule> TScheduleDialog::Ask(QWidget* parent, const TSchedule& present) {
    TScheduleDialog dialog(parent, present);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Chosen();
}
