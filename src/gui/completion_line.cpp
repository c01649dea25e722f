#include "completion_line.h"

#include "native_path.h"
#include "paths.h"
#include "text.h"

#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringList>

// A label that shows its text elided in the middle at whatever width the
// line gives it, so a long folder name never widens the fixed window.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    void set_full_text(const QString &text)
    {
        full_ = text;
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width())); }

    QString full_;
};

namespace {

// The last two names of folder's absolute path: enough to recognise it in
// the narrow window; the tooltip has the whole path.
QString shown_folder(const QString &folder)
{
    const QStringList names = absolute_path(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return QStringLiteral("/");
    return names.mid(names.size() - 2).join(QLatin1Char('/'));
}

}  // namespace

QString completion_text(JobKind kind, int files, const QString &folder)
{
    const QString where = readable_text(shown_folder(folder));
    switch (kind) {
    case JobKind::Convert:
        return Text::tr("已导出 %n 页 → %1", nullptr, files).arg(where);
    case JobKind::Long:
        return Text::tr("已生成长图 → %1").arg(where);
    case JobKind::Column:
    case JobKind::Grid:
        return Text::tr("已生成 %n 张长图 → %1", nullptr, files).arg(where);
    case JobKind::Compress:
        return Text::tr("已压缩 %n 张图片 → %1", nullptr, files).arg(where);
    }
    return QString();
}

QUrl folder_url(const QString &folder)
{
    // Not QUrl::fromLocalFile: it would encode the text as UTF-8 and turn a
    // byte that is not UTF-8 into U+FFFD, naming another folder.
    const QByteArray bytes = native_path(absolute_path(folder));
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

CompletionLine::CompletionLine(const QFont &font, QWidget *parent) : QStatusBar(parent)
{
    setFont(font);
    setSizeGripEnabled(false);
    text_ = new ElidedLabel(this);
    text_->setObjectName(QStringLiteral("completion_text"));
    text_->setFont(font);
    // Ignored: the label takes the width it is given, never the text's own.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text_->setMinimumWidth(0);
    // Off the window's edge, as the panel's own texts are.
    text_->setIndent(QFontMetrics(font).averageCharWidth());
    button_ = new QPushButton(Text::tr("打开文件夹"), this);
    button_->setObjectName(QStringLiteral("open_folder_button"));
    button_->setFont(font);
    button_->setFocusPolicy(Qt::NoFocus);
    addWidget(text_, 1);
    addPermanentWidget(button_);
    connect(button_, &QPushButton::clicked, this, &CompletionLine::open_folder);
    hide();
}

void CompletionLine::show_done(const QString &text, const QString &folder)
{
    folder_ = folder;
    text_->set_full_text(text);
    const QString path = readable_text(absolute_path(folder));
    text_->setToolTip(text + QLatin1Char('\n') + path);
    button_->setToolTip(path);
    show();
}

void CompletionLine::clear()
{
    hide();
    folder_.clear();
    text_->set_full_text(QString());
    text_->setToolTip(QString());
    button_->setToolTip(QString());
}

void CompletionLine::open_folder() const
{
    // A folder removed since is the file manager's to report; nothing modal here.
    if (!folder_.isEmpty())
        QDesktopServices::openUrl(folder_url(folder_));
}
