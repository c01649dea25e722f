/*
 * Asks for a PDF password in a modal prompt and returns what was typed. The prompt lives on the
 * stack and owns its widgets, so they go when the function returns.
 */
#include "password_prompt.h"

#include "look.h"
#include "native_path.h"
#include "paths.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Blocks in the prompt's own event loop until it is answered. `again` changes only the wording;
// the field starts empty either way.
std::optional<QString> ask_password(QWidget *window, const Look &look, const QString &file, bool again)
{
    QDialog prompt(window);
    prompt.setObjectName(QStringLiteral("password_prompt"));
    prompt.setWindowTitle(QStringLiteral("输入密码"));
    auto *layout = new QVBoxLayout(&prompt);
    auto *label = new QLabel(&prompt);
    label->setObjectName(QStringLiteral("password_text"));
    label->setWordWrap(true);
    label->setFont(look.font_9);
    const QString name = readable_text(file_name(file));
    label->setText(again ? QStringLiteral("密码不对，请重新输入“%1”的密码：").arg(name)
                         : QStringLiteral("PDF文件“%1”设有密码，请输入密码：").arg(name));
    auto *field = new QLineEdit(&prompt);
    field->setObjectName(QStringLiteral("password_field"));
    field->setEchoMode(QLineEdit::Password);
    field->setFont(look.font_9);
    auto *buttons = new QDialogButtonBox(&prompt);
    // As the default button, it is pressed by Enter in the field.
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    prompt.setMinimumWidth(look.scaled(300));
    // Cancel, Escape and closing the prompt give no value. Accepting an empty field gives an empty
    // string, which the caller can tell apart from cancelling.
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}
