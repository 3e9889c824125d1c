#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

// A panel that places its items side by side and wraps them into rows at its width, each
// item at its own current size (thumbnails change size when their picture arrives). It lives
// in a vertically scrolling box (FlowPanel::InScrollArea).
class FlowPanel : public QWidget {
    Q_OBJECT
public:
    explicit FlowPanel(QWidget* parent = nullptr);

    // Takes the widget as the last item (it becomes a child of the panel).
    void addItem(QWidget* item);
    // Frees every item.
    void clear();
    int count() const { return int(items_.size()); }
    QList<QWidget*> items() const;
    void setMargins(int left, int top, int right, int bottom);
    void setSpacing(int spacing);
    // Places the items again (after an item changed its size).
    void relayout();

    static QScrollArea* InScrollArea(FlowPanel* panel, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QPointer<QWidget>> items_;
    QMargins margins_{3, 3, 3, 3};
    int spacing_ = 3;
    bool placing_ = false;
};
