#pragma once
// What the three panels share: the navigation strip on top, and drops of a
// path onto the panel or its path field.
#include "drops.h"

#include <QWidget>
#include <optional>

class QLineEdit;
struct Look;

enum class PanelIndex { Conversion, Stitching, Compression };

class Panel : public QWidget {
    Q_OBJECT
public:
    // Builds the navigation strip with index as its current cell.
    Panel(QWidget *window, const Look &look, PanelIndex index);

Q_SIGNALS:
    // A cell of the navigation strip was pressed.
    void navigate(PanelIndex index);

protected:
    // Takes drops of one local entry of kind, on the panel and on field.
    void accept_drops(QLineEdit *field, DropKind kind);
    // A folder from the chooser over the window; nothing when cancelled.
    std::optional<QString> chosen_folder();
    // One entry of the panel's kind was dropped.
    virtual void take_dropped(const QString &path) = 0;
    // Refuses, at drag-enter already, every drop the panel does not take.
    bool eventFilter(QObject *watched, QEvent *event) override;

    const Look &look;

private:
    QLineEdit *drop_field_ = nullptr;
    DropKind drop_kind_ = DropKind::Folder;
};
