// Dropping files and folders onto the panels of the real window: what is
// taken, what is refused at drag-enter, and that a taken path is the one the
// panel's start button then uses.
#include "drops.h"
#include "output_names.h"
#include "support_gui.h"
#include "tool.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QtTest>
#include <memory>

namespace {

// The entries the drops carry, made in the working directory.
struct Entries {
    // `missing` is only ever a path: make_entries creates nothing there, so a drop can name a PDF
    // that does not exist. `pdf_named_folder` is a real folder called old.pdf, which tells a check
    // of the entry itself from a check of its ending.
    QString pdf, upper_pdf, text, folder, pdf_named_folder, missing;
};

// Fills in the paths first, then makes the entries behind them, all but `missing`. The paths lie
// inside `work`, so they are good only as long as that directory lives.
Entries make_entries(const TempWorkDir &work)
{
    Entries entries;
    entries.pdf = work.file(QStringLiteral("docs/报告.pdf"));
    entries.upper_pdf = work.file(QStringLiteral("docs/Report.PDF"));
    entries.text = work.file(QStringLiteral("docs/notes.txt"));
    entries.folder = work.file(QStringLiteral("scans"));
    entries.pdf_named_folder = work.file(QStringLiteral("old.pdf"));
    entries.missing = work.file(QStringLiteral("docs/gone.pdf"));
    // docs comes before the two PDFs and the text file, which are written into it.
    QDir().mkpath(work.file(QStringLiteral("docs")));
    make_pdf(entries.pdf, {{200, 300}});
    make_pdf(entries.upper_pdf, {{200, 300}});
    write_bytes(entries.text, "just text");
    make_pages(entries.folder, 2);
    QDir().mkpath(entries.pdf_named_folder);
    return entries;
}

// What a drag carries: URLs of local paths or of other addresses, or text only.
std::unique_ptr<QMimeData> carrying(const QStringList &items)
{
    // Each item is sorted by its form, and the order of the checks matters: "text:/tmp/a.pdf" is
    // caught first and becomes the plain text "/tmp/a.pdf" with no URL. Next, anything with "://"
    // is taken as a finished address, and the rest counts as a local path. A second text item
    // would replace the first.
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &item : items) {
        if (item.startsWith(QLatin1String("text:")))
            mime->setText(item.mid(5));
        else if (item.contains(QLatin1String("://")))
            urls << QUrl(item);
        else
            urls << QUrl::fromLocalFile(item);
    }
    // Without this check an item list holding only text, or nothing, would still have a URL list
    // set on it, though an empty one.
    if (!urls.isEmpty())
        mime->setUrls(urls);
    // The caller owns the data. The drag events hold only a bare pointer to it, so it has to
    // outlive the call to drag_and_drop.
    return mime;
}

// The current panel's path field and value in force.
struct PanelState {
    QString field;
    // Unset and empty are different states here, so a refused drop that turned an unset value into
    // an empty one would still show up as a change.
    std::optional<QString> value;
    bool operator==(const PanelState &other) const { return field == other.field && value == other.value; }
};

// Panels are told apart by the object name of the window's central widget, read afresh on each
// call, so the answer holds only until the next change of panel.
bool on_conversion(MainWindow &window)
{
    return window.centralWidget()->objectName() == QLatin1String("conversion_panel");
}

bool on_stitching(MainWindow &window)
{
    return window.centralWidget()->objectName() == QLatin1String("stitching_panel");
}

// The stitching and compression panels both call their field "folder_field", so the search is made
// in the panel now shown. Ask again after go_to instead of keeping the old pointer.
QLineEdit *path_field(MainWindow &window)
{
    return in_panel<QLineEdit>(window, on_conversion(window) ? "pdf_path_field" : "folder_field");
}

// A panel that is neither conversion nor stitching counts as compression. What comes back is a
// reference, so a caller that wants to compare before and after has to copy it, as state_of does.
const std::optional<QString> &in_force(MainWindow &window)
{
    const WindowValues &values = window.values();
    return on_conversion(window) ? values.pdf_path : on_stitching(window) ? values.stitch_folder
                                                                          : values.compression_folder;
}

// Copies both the text and the value, so a snapshot taken before a drop does not change with the
// window.
PanelState state_of(MainWindow &window)
{
    return {path_field(window)->text(), in_force(window)};
}

QString describe(const PanelState &state)
{
    // Both arguments go in with one call, in a single pass, so a field text that itself contains
    // "%2" is printed as it is and not filled in again.
    return QStringLiteral("field \"%1\", value %2").arg(state.field, state.value.value_or(QStringLiteral("(unset)")));
}

// Picks the widget that gets the events. A `where` that is neither "field" nor "caption" means the
// panel itself. The caption case needs at least one label in the panel, and its drop has to be
// handled by a parent of that label.
QWidget *drop_target(MainWindow &window, const QString &where)
{
    QWidget *panel = window.centralWidget();
    if (where == QLatin1String("field"))
        return path_field(window);
    if (where == QLatin1String("caption"))  // a label, which takes no drop itself
        return panel->findChildren<QLabel *>().constLast();
    return panel;
}

// The defaults describe a drag that nothing took.
struct DropResult {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags mime onto target as the toolkit delivers it: drag-enter, a move,
// then the drop, which reaches only a widget that accepted the drag-enter.
DropResult drag_and_drop(QWidget *target, const QMimeData *mime, Qt::DropActions offered)
{
    DropResult result;
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    if (result.entered) {
        // A drop event, and so a move event, starts out ignored. Accepting it beforehand means a
        // widget that leaves moves alone keeps the drag alive, while one that ignores the move
        // turns `entered` back to false.
        QDragMoveEvent move(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(true);
        QApplication::sendEvent(target, &move);
        result.entered = move.isAccepted();
    }
    // Sent even after a refusal. With no widget having accepted the drag-enter, nobody receives
    // it, it stays ignored, and `dropped` must come out false.
    QDropEvent drop(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

}  // namespace

// QtTest runs each slot once for every row made by the slot of the same name ending in _data.
// Three of the tests build a whole App for each row, so no panel, path or saved answer carries
// over between rows; dropped_path_alone needs only a directory and calls the function directly.
class DropsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drops_on_panels_data();
    void drops_on_panels();
    void dropped_path_alone_data();
    void dropped_path_alone();
    void start_uses_dropped_path_data();
    void start_uses_dropped_path();
    void pasted_paths_data();
    void pasted_paths();
};

void DropsTest::drops_on_panels_data()
{
    QTest::addColumn<QString>("panel");   // navigation caption
    QTest::addColumn<QString>("where");   // panel, field or caption
    QTest::addColumn<QStringList>("items");  // entry names of Entries, addresses, or text:...
    QTest::addColumn<int>("offered");
    QTest::addColumn<QString>("taken");  // the entry that becomes the field and value; empty: refused

    // Despite its name this is all three actions together, what a source offers when it leaves the
    // choice to the target. It is an int because the "offered" column is one.
    const int copy = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const auto row = [&](const char *name, const char *panel, const char *where, QStringList items, int offered,
                         const char *taken) {
        QTest::newRow(name) << QString::fromUtf8(panel) << QString::fromUtf8(where) << items << offered
                            << QString::fromUtf8(taken);
    };
    row("pdf on conversion panel", "格式转换", "panel", {"pdf"}, copy, "pdf");
    row("pdf on conversion field", "格式转换", "field", {"pdf"}, copy, "pdf");
    row("pdf on conversion caption", "格式转换", "caption", {"pdf"}, copy, "pdf");
    row("upper-case PDF on conversion", "格式转换", "panel", {"upper_pdf"}, copy, "upper_pdf");
    row("pdf offered as a link only", "格式转换", "panel", {"pdf"}, int(Qt::LinkAction), "pdf");
    // The same file as in the row above, now refused: with only a move on offer, neither a copy
    // nor a link is left to end the drop with.
    row("pdf offered as a move only", "格式转换", "panel", {"pdf"}, int(Qt::MoveAction), "");
    // Both files would be taken singly. Together they are refused outright, and the first is not
    // picked.
    row("two pdfs on conversion", "格式转换", "panel", {"pdf", "upper_pdf"}, copy, "");
    row("text file on conversion", "格式转换", "panel", {"text"}, copy, "");
    row("folder on conversion", "格式转换", "panel", {"folder"}, copy, "");
    row("folder named .pdf on conversion", "格式转换", "field", {"pdf_named_folder"}, copy, "");
    row("missing pdf on conversion", "格式转换", "panel", {"missing"}, copy, "");
    row("web pdf on conversion", "格式转换", "field", {"https://example.com/a.pdf"}, copy, "");
    row("text only on conversion panel", "格式转换", "panel", {"text:/tmp/a.pdf"}, copy, "");
    row("folder on stitching panel", "图片拼接", "panel", {"folder"}, copy, "folder");
    row("folder on stitching field", "图片拼接", "field", {"folder"}, copy, "folder");
    // The folder that the conversion field refuses in an earlier row is taken here, so what the
    // entry is decides and its ending does not.
    row("folder named .pdf on stitching", "图片拼接", "caption", {"pdf_named_folder"}, copy, "pdf_named_folder");
    row("pdf on stitching", "图片拼接", "panel", {"pdf"}, copy, "");
    row("two folders on stitching", "图片拼接", "field", {"folder", "pdf_named_folder"}, copy, "");
    row("missing folder on stitching", "图片拼接", "panel", {"missing"}, copy, "");
    row("folder on compression panel", "图片压缩", "panel", {"folder"}, copy, "folder");
    row("folder on compression field", "图片压缩", "field", {"folder"}, copy, "folder");
    row("text file on compression", "图片压缩", "field", {"text"}, copy, "");
    row("remote folder on compression", "图片压缩", "panel", {"sftp://host/scans"}, copy, "");
    row("folder and file on compression", "图片压缩", "panel", {"folder", "text"}, copy, "");
}

void DropsTest::drops_on_panels()
{
    QFETCH(QString, panel);
    QFETCH(QString, where);
    QFETCH(QStringList, items);
    QFETCH(int, offered);
    QFETCH(QString, taken);

    App app;
    const Entries entries = make_entries(app.work);
    const auto entry = [&](const QString &name) {
        // The two lists must keep the same order, since the position in one picks from the other:
        // "folder" is at 3, which gives entries.folder. `paths` is rebuilt because each row has a
        // new working directory, while the names stay the same. Addresses and "text:" items are
        // not found and come back unchanged.
        static const QStringList names = {"pdf", "upper_pdf", "text", "folder", "pdf_named_folder", "missing"};
        const QStringList paths = {entries.pdf,    entries.upper_pdf,        entries.text,
                                   entries.folder, entries.pdf_named_folder, entries.missing};
        const int index = names.indexOf(name);
        return index < 0 ? name : paths[index];
    };
    QStringList carried;
    for (const QString &item : items)
        carried << entry(item);

    // The window opens on the conversion panel, so only the other two have to be gone to.
    if (panel != QStringLiteral("格式转换"))
        go_to(app.window, panel);
    const PanelState before = state_of(app.window);
    const auto mime = carrying(carried);
    const DropResult result = drag_and_drop(drop_target(app.window, where), mime.get(), Qt::DropActions(offered));
    const PanelState after = state_of(app.window);

    if (taken.isEmpty()) {
        // A refusal has to show at the drag-enter already, so that the pointer tells the user, and
        // must leave both the field and the value as they were.
        QVERIFY2(!result.entered, "the drag-enter must be refused");
        QVERIFY(!result.dropped);
        QVERIFY2(after == before, qPrintable(describe(after)));
    } else {
        QVERIFY2(result.entered, "the drag-enter must be accepted");
        QVERIFY(result.dropped);
        QVERIFY2(result.action == Qt::CopyAction || result.action == Qt::LinkAction, "a drop must never be a move");
        // The field and the value in force have to agree; a path merely shown in the field would
        // not be enough.
        const PanelState expected{entry(taken), entry(taken)};
        QVERIFY2(after == expected, qPrintable(describe(after)));
    }
    // Holds for both outcomes: a refused drop is silent too and brings up no message box.
    QCOMPARE(app.answers.boxes.size(), 0);
}

void DropsTest::dropped_path_alone_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("expected");  // relative to the working directory; "-" for nothing

    QTest::newRow("pdf") << QStringList{"a.pdf"} << false << "a.pdf";
    QTest::newRow("mixed-case extension") << QStringList{"b.Pdf"} << false << "b.Pdf";
    QTest::newRow("pdf then text") << QStringList{"a.pdf.txt"} << false << "-";
    // The file .pdf does exist, as it is written for each row, so it is the name that gets it
    // refused.
    QTest::newRow("only a leading dot") << QStringList{".pdf"} << false << "-";
    QTest::newRow("folder with trailing slash") << QStringList{"pages/"} << true << "pages";
    QTest::newRow("folder through a dot segment") << QStringList{"pages/./"} << true << "pages";
    QTest::newRow("folder wanted, pdf given") << QStringList{"a.pdf"} << true << "-";
    QTest::newRow("pdf wanted, folder given") << QStringList{"pages"} << false << "-";
    QTest::newRow("nothing carried") << QStringList{} << true << "-";
    QTest::newRow("two pdfs") << QStringList{"a.pdf", "b.Pdf"} << false << "-";
}

void DropsTest::dropped_path_alone()
{
    QFETCH(QStringList, items);
    QFETCH(bool, folder);
    QFETCH(QString, expected);

    TempWorkDir work;
    for (const char *name : {"a.pdf", "b.Pdf", "a.pdf.txt", ".pdf"})
        write_bytes(work.file(QString::fromUtf8(name)), "%PDF-1.4\n");
    QDir().mkpath(work.file(QStringLiteral("pages")));
    QStringList paths;
    // Joined by hand so that the trailing slash of "pages/" and the dot segment of "pages/./" are
    // handed on as written; both must come back as plain "pages".
    for (const QString &item : items)
        paths << work.path() + QLatin1Char('/') + item;
    const auto mime = carrying(paths);

    const auto path = dropped_path(mime.get(), folder ? DropKind::Folder : DropKind::PdfFile);
    if (expected == QLatin1String("-"))
        QVERIFY2(!path, qPrintable(path.value_or(QString())));
    else
        QCOMPARE(path.value_or(QStringLiteral("(nothing)")), work.file(expected));
    // No data at all gives no path, for either kind.
    QVERIFY(!dropped_path(nullptr, folder ? DropKind::Folder : DropKind::PdfFile));
}

// A dropped path is the one the panel's start then works on.
void DropsTest::start_uses_dropped_path_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("output");  // made beside the dropped entry

    QTest::newRow("conversion") << "格式转换" << "pdf转png" << kPageImageFolder;
    QTest::newRow("one-click long image") << "图片拼接" << "一键长图" << kOneClickFolder;
    QTest::newRow("compression") << "图片压缩" << "一键压缩" << kNormalZipFolder;
}

void DropsTest::start_uses_dropped_path()
{
    QFETCH(QString, panel);
    QFETCH(QString, start);
    QFETCH(QString, output);

    App app;
    // Elsewhere: the entry dropped lives in its own folder, not beside a saved path.
    const QString where = app.work.file(QStringLiteral("dropped"));
    const bool conversion = panel == QStringLiteral("格式转换");
    const QString entry = where + (conversion ? QStringLiteral("/book.pdf") : QStringLiteral("/pages"));
    QDir().mkpath(where);
    if (conversion)
        make_pdf(entry, {{100, 150}, {100, 150}});
    else
        make_pages(entry, 3);

    if (!conversion)
        go_to(app.window, panel);
    const auto mime = carrying({entry});
    QVERIFY(drag_and_drop(app.window.centralWidget(), mime.get(), Qt::CopyAction).dropped);
    // The answer is queued before the press, because the box it is meant for comes up as a result
    // of that press. Conversion queues none.
    if (!conversion)
        app.answers.answer(ModalAnswerer::Yes);  // the compression's question, or the long image's success
    press(app.window.centralWidget(), start);
    // The output is written by the jobs the press starts, so nothing may be checked until they
    // have settled and the queued answer has been used.
    QVERIFY(jobs_settled(app.window));
    QTRY_VERIFY(app.answers.idle());

    QCOMPARE(app.answers.failures(), QString());
    // A non-empty output folder beside the dropped entry shows that the start worked on that path
    // and on no other.
    QVERIFY2(!entries(where + QLatin1Char('/') + output).isEmpty(), qPrintable(entries(where).join(QLatin1Char(' '))));
    // Conversion and compression are also checked for having saved the path, each under its own
    // key. An unset key reads as an empty string here and fails the comparison.
    if (conversion)
        QCOMPARE(SavedValues::read().pdf_path.value_or(QString()), entry);
    if (panel == QStringLiteral("图片压缩"))
        QCOMPARE(SavedValues::read().pdf_dir2.value_or(QString()), entry);
}

// Pasted into a path field as people paste: with spaces or a line end around
// it, or as the file:// URL a file manager copies; the entry is the one in force.
void DropsTest::pasted_paths_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("form");  // %1: the path; %2: its file:// URL
    for (const char *panel : {"格式转换", "图片拼接", "图片压缩"}) {
        const QString name = QString::fromUtf8(panel);
        QTest::addRow("%s, spaces and a line end", panel) << name << "  %1 \n";
        QTest::addRow("%s, URL", panel) << name << "%2";
        QTest::addRow("%s, URL on a line", panel) << name << "%2\n";
        // Built from the path as it stands, so its space and Chinese letters follow the host
        // without percent-encoding.
        QTest::addRow("%s, localhost", panel) << name << "file://localhost%1";
    }
}

void DropsTest::pasted_paths()
{
    QFETCH(QString, panel);
    QFETCH(QString, form);
    App app;
    const bool conversion = panel == QStringLiteral("格式转换");
    // A space and Chinese letters, which a URL percent-encodes.
    const QString entry = app.work.file(conversion ? QStringLiteral("我的 文件/报告 1.pdf") : QStringLiteral("我的 图片"));
    if (conversion) {
        QDir().mkpath(app.work.file(QStringLiteral("我的 文件")));
        make_pdf(entry, {{100, 150}});
    } else {
        make_pages(entry, 2);
    }
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(entry).toEncoded());
    QVERIFY(url.contains(QStringLiteral("%20")));

    if (!conversion)
        go_to(app.window, panel);
    QLineEdit *field = path_field(app.window);
    // Pasting inserts at the cursor, so any text already in the field would end up joined to the
    // path.
    field->clear();
    QApplication::clipboard()->setText(form.arg(entry, url));
    field->paste();
    // Only the value in force is compared; what the field goes on showing is left open.
    QCOMPARE(in_force(app.window), std::optional<QString>(entry));
}

// The panels and the clipboard need a full GUI application, which the guiless main would not
// create.
QTEST_MAIN(DropsTest)
#include "test_drops.moc"
