/*
 * Builds the navigation strip of a panel and handles what is dragged onto it. A derived panel
 * calls accept_drops once its path field exists; from then on the panel filters its own drag
 * events and those of the field, and passes an accepted path to take_dropped. Navigation only
 * emits a signal, leaving the change of panel to the window.
 */
#include "panel.h"

#include "look.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

// Cells are 80 wide and start at x = 90, so they sit at 90, 170 and 250. The current one is a
// label, which cannot be pressed; the others are buttons.
Panel::Panel(QWidget *window, const Look &look_, PanelIndex index) : QWidget(window), look(look_)
{
    struct Cell {
        PanelIndex index;
        const char *name;
        const char *caption;
    };
    static const Cell cells[] = {{PanelIndex::Conversion, "conversion_cell", "格式转换"},
                                 {PanelIndex::Stitching, "stitching_cell", "图片拼接"},
                                 {PanelIndex::Compression, "compression_cell", "图片压缩"}};
    int x = 90;
    for (const Cell &cell : cells) {
        const QString caption = QString::fromUtf8(cell.caption);
        const QRect place(x, 0, 80, 24);
        x += 80;
        if (cell.index == index) {
            look.place<QLabel>(this, cell.name, caption, look.font_8, place)->setAlignment(Qt::AlignCenter);
            continue;
        }
        auto *button = look.place<QPushButton>(this, cell.name, caption, look.font_8, place);
        const PanelIndex target = cell.index;
        connect(button, &QPushButton::clicked, this, [this, target] { Q_EMIT navigate(target); });
    }
}

void Panel::accept_drops(QLineEdit *field, DropKind kind)
{
    // One field and one kind are kept per panel, so a second call would replace the first choice.
    drop_field_ = field;
    drop_kind_ = kind;
    setAcceptDrops(true);
    installEventFilter(this);
    field->installEventFilter(this);  // else the field would take a dropped path as typed text
}

// Returning true ends the event here; returning false lets the watched widget handle it as usual.
bool Panel::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    // Drag-enter and drag-move events derive from QDropEvent, so the cast holds for all three
    // types.
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *mime = drop->mimeData();
    if (watched == drop_field_ && (!mime || !mime->hasUrls()))
        return false;  // dragged text stays the field's own editing
    const auto path = dropped_path(mime, drop_kind_);
    // Never a move: only the path is taken, and a move tells the source to delete its file.
    const Qt::DropActions offered = drop->possibleActions();
    // A source offering copy and move gets copy; one offering only move ends as IgnoreAction and
    // is refused below.
    const Qt::DropAction action = offered & Qt::CopyAction   ? Qt::CopyAction
                                  : offered & Qt::LinkAction ? Qt::LinkAction
                                                             : Qt::IgnoreAction;
    if (!path || action == Qt::IgnoreAction) {
        drop->ignore();  // the cursor shows the refusal
        return true;
    }
    drop->setDropAction(action);
    drop->accept();
    // Enter and move events only give the answer for the cursor; the path is handed on at the drop
    // itself.
    if (type == QEvent::Drop)
        take_dropped(*path);
    return true;
}

std::optional<QString> Panel::chosen_folder()
{
    QFileDialog chooser(window(), QStringLiteral("选择文件夹"));
    chooser.setWindowIcon(tool_icon());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // Cancelling, an empty selection and an empty first name all count as no folder.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()
        || chooser.selectedFiles().first().isEmpty())
        return std::nullopt;
    return chooser.selectedFiles().first();
}
