#pragma once

#include "ui/DataLink.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <array>

class QAbstractButton;

namespace korvane::dataset {
class DataSource;
class Dataset;
} // namespace korvane::dataset

namespace korvane::ui {

enum class NavigateButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

// The record navigator: a row of buttons that move through and edit the data source's dataset.
class DbNavigator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int buttonCount = 10;

    explicit DbNavigator(QWidget* parent = nullptr);
    ~DbNavigator() override;

    void setDataSource(dataset::DataSource* source);
    dataset::DataSource* dataSource() const;

    void setVisibleButtons(const QList<NavigateButton>& buttons);
    QList<NavigateButton> visibleButtons() const;

    // One hint per button, in the order of NavigateButton.
    void setHints(const QStringList& hints);
    QStringList hints() const { return m_hints; }
    void setShowHints(bool show);
    bool showHints() const { return m_showHints; }

    // Whether Delete asks "Delete record?" first; on by default.
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    bool confirmDelete() const { return m_confirmDelete; }

    // Data that cannot be changed: Insert, Delete and Edit stay disabled, the notice as their hint
    // (shown whether or not hints are); an empty notice enables them again as the data allows.
    void setReadOnlyNotice(const QString& notice);
    QString readOnlyNotice() const { return m_readOnlyNotice; }

    QAbstractButton* button(NavigateButton which) const;

    // Carries out a button's action as a click does, then emits clicked (not after a failure).
    void click(NavigateButton which);

    QSize sizeHint() const override;

signals:
    void clicked(korvane::ui::NavigateButton button);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    dataset::Dataset* dataset() const;
    void updateButtons();
    void updateHints();
    void layoutButtons();
    void act(NavigateButton which);
    void perform(NavigateButton which, dataset::Dataset& data);
    void setFocusedButton(NavigateButton which);
    void showFocus(bool show);

    DataLink m_link;
    std::array<QAbstractButton*, buttonCount> m_buttons {};
    QList<NavigateButton> m_visible;
    QStringList m_hints;
    QString m_readOnlyNotice;
    bool m_showHints = false;
    bool m_confirmDelete = true;
    NavigateButton m_focusedButton = NavigateButton::First; // the one Space presses while the navigator has the focus
};

} // namespace korvane::ui

Q_DECLARE_METATYPE(korvane::ui::NavigateButton)
