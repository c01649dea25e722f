/*
 * Gives the custom stitching dialogs their common frame and controls. A derived dialog places its
 * widgets through the helpers here; edits then go through accept_number into the shared values,
 * and the start button calls the derived start().
 */
#include "stitch_dialog.h"

#include "look.h"
#include "number_field.h"
#include "saved_values.h"

#include <QLineEdit>
#include <QPushButton>

StitchDialog::StitchDialog(QWidget *window, const Look &look_, const QString &title, WindowValues &values_,
                           JobRunner &jobs_)
    : QDialog(window), look(look_), values(values_), jobs(jobs_)
{
    const QSize size = look.window_size();
    resize(size);
    // Equal limits make the size fixed.
    setMinimumSize(size);
    setMaximumSize(size);
    setWindowIcon(tool_icon());
    setWindowTitle(title);
    setFont(look.font_8);
}

QLineEdit *StitchDialog::number_field(const char *name, const QRect &design, bool limited,
                                      std::optional<QString> &value)
{
    auto *field = look.place<QLineEdit>(this, name, QString(), look.font_8, design);
    // value is held by reference and must outlive the dialog. textEdited reports only the user's
    // edits, so text set by code, such as the clearing of a refused entry, does not run the check
    // again. The folder is looked up at each edit.
    connect(field, &QLineEdit::textEdited, this, [this, field, limited, &value](const QString &text) {
        accept_number(parentWidget(), field, text, limited ? values.stitch_folder : std::nullopt, value);
    });
    return field;
}

void StitchDialog::add_switch(const char *name, const QString &caption, const QRect &design)
{
    auto *button = look.place<QPushButton>(this, name, caption, look.font_8, design);
    button->setAutoDefault(false);  // Enter in a field starts this dialog's job
    connect(button, &QPushButton::clicked, this, &StitchDialog::switch_asked);
}

void StitchDialog::add_start(const char *name, const QString &caption, const QRect &design)
{
    auto *button = look.place<QPushButton>(this, name, caption, look.font_8, design);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &StitchDialog::start);
}
