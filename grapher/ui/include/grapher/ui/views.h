/*
 * Widgets that paint from state held elsewhere. The scope reads its model through a const
 * reference, while the terminal pane holds a writable one, because the pane's size sets the
 * screen's rows and columns. The bar keeps its own two numbers, handed in from outside. Both
 * models are held by reference and must outlive their views, and whoever changes a model must call
 * update on the view.
 */
#pragma once
// The grapher's painted views: the scope with four traces, one vertical bar, and the
// terminal pane. Each draws straight from the plain models and counts the frames it drew.
#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "grapher/data_lines.h"
#include "grapher/terminal_model.h"

namespace varnok::grapher::ui {

class ScopeView final : public QWidget {
public:
    ScopeView(const DataLineModel& model, std::array<QString, kChannels> names, std::array<QColor, kChannels> colours,
              QWidget* parent = nullptr);
    std::uint64_t frames_drawn() const { return frames_; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DataLineModel& model_;
    std::array<QString, kChannels> names_;
    std::array<QColor, kChannels> colours_;
    std::uint64_t frames_ = 0;
};

class BarGauge final : public QWidget {
public:
    BarGauge(QColor colour, QWidget* parent = nullptr);
    // Asks for a repaint just when one of the two numbers differs from the one held.
    void set(double value, double maximum);
    double value() const { return value_; }
    double maximum() const { return maximum_; }
    QSize minimumSizeHint() const override { return {24, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    double value_ = 0;
    // The value that fills the gauge to the top.
    double maximum_ = 65536;
};

class TerminalView final : public QWidget {
public:
    explicit TerminalView(TerminalModel& model, QWidget* parent = nullptr);
    // A typed character.
    std::function<void(char)> key_typed;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TerminalModel& model_;
};

}  // namespace varnok::grapher::ui
