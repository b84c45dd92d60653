/*
 * Shows an assembly run and a program's description in Qt widgets, all on one thread.
 * run_with_window starts the event loop, and a one-shot timer inside it calls the program's run,
 * which holds that thread and reports back through the ProgressView overrides. Two flags steer the
 * progress window: ok_mode_ decides whether it may close, and abort_ is what abort_requested()
 * hands to the run. The exit code leaves either through the event loop or through a local
 * variable, depending on how the window ends.
 */
#include "assembler/common/ui/quorvel_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/text_room.h"

namespace varnok::assembler {

namespace {

// Takes each byte as one Latin-1 character, so no byte is rejected: 0xE9 becomes é. The length is
// passed along because a string_view need not end in a null.
QString q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// `value` is an output: the caller's pointer is set to the new label, which the frame owns. `name`
// becomes the object name that text_of() searches for.
QFrame* sunken_panel(QWidget* parent, const QString& caption, QLabel*& value, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(caption, frame));
    value = new QLabel(frame);
    value->setObjectName(name);
    row->addWidget(value, 1);
    return frame;
}

}  // namespace

QuorvelWindow::QuorvelWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("TQuorvelWin");
    QFont f("Arial");
    f.setBold(true);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sunken_panel(this, " Main File: ", main_file_, "Label5"));
    layout->addWidget(sunken_panel(this, " Current File: ", current_file_, "Label1"));
    auto* status_frame = new QFrame(this);
    status_frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout(status_frame);
    grid->addWidget(new QLabel("Status:", status_frame), 0, 0);
    status_ = new QLabel("Assembling", status_frame);
    status_->setObjectName("Label2");
    status_->setStyleSheet("color: navy");
    grid->addWidget(status_, 0, 1);
    detail_ = new QLabel("Error", status_frame);
    detail_->setObjectName("Label7");
    detail_->setStyleSheet("color: red");
    detail_->setWordWrap(true);
    // An error's message line wraps at the width the window had in its fixed form.
    detail_->setMinimumWidth(384);
    grid->addWidget(detail_, 1, 0, 1, 2);
    layout->addWidget(status_frame);
    auto* counts = new QHBoxLayout;
    counts->addWidget(sunken_panel(this, " Current Line:", line_, "Label3"));
    counts->addWidget(sunken_panel(this, " Total Lines:", total_, "Label4"));
    layout->addLayout(counts);
    button_ = new QPushButton("Cancel", this);
    button_->setObjectName("BitBtn1");
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    // Placeholders that stand until the run reports its own values.
    main_file_->setText("FILE.ASM");
    current_file_->setText("FILE.ASM");
    line_->setText("0");
    total_->setText("0");
    connect(button_, &QPushButton::clicked, this, [this] { button_clicked(); });
    // As large as its frames and their texts need (the bold font is wider than the one the
    // fixed size of old was made for), and no larger.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Created off-screen; the run places it.
    move(-1000, 100);
}

// repaint() draws at once. A queued update would wait for the event loop, which the run is holding
// up.
void QuorvelWindow::set_label(QLabel* label, const QString& text) {
    label->setText(text);
    label->repaint();
}

// An unknown name gives an empty string, the same as a label without text.
QString QuorvelWindow::text_of(const char* label) const {
    auto* l = findChild<QLabel*>(label);
    return l ? l->text() : QString();
}

void QuorvelWindow::set_captions(std::string_view progress, std::string_view description) {
    setWindowTitle(q(progress));
    description_caption_ = q(description);
}
void QuorvelWindow::show_main_file(std::string_view name) { set_label(main_file_, q(name)); }
void QuorvelWindow::show_current_file(std::string_view name) { set_label(current_file_, q(name)); }
void QuorvelWindow::show_status(std::string_view text, bool error) {
    // The colour is set before the text so that the repaint in set_label() shows both together.
    status_->setStyleSheet(error ? "color: red" : "color: navy");
    set_label(status_, q(text));
}
void QuorvelWindow::show_status_detail(std::string_view text) { set_label(detail_, q(text)); }
void QuorvelWindow::show_current_line(std::uint32_t line) { set_label(line_, q(pad_count(line))); }
void QuorvelWindow::show_total_lines(std::uint32_t total) { set_label(total_, q(pad_count(total))); }

// From here on the button, Esc and the window's close box all close the window; before this call
// none of them does.
void QuorvelWindow::enable_ok_button() {
    ok_mode_ = true;
    button_->setText("OK");
}

void QuorvelWindow::place_window(bool visible) {
    // Only a negative y is replaced. The constructor's (-1000, 100) becomes (216, 100), and a
    // window the user dragged to y 250 keeps that height but returns to x 216.
    move(216, y() < 0 ? 100 : y());
    if (visible) {
        show();
        raise();
    } else {
        hide();
    }
}

// Delivers waiting clicks and keys in the middle of a run; without it a press on Cancel would not
// reach abort_ until the run had returned.
void QuorvelWindow::process_events() { QCoreApplication::processEvents(); }

void QuorvelWindow::button_clicked() {
    // During a run the click only leaves this flag for the run to find, and the window stays open.
    abort_ = true;
    if (ok_mode_) close();
}

void QuorvelWindow::keyPressEvent(QKeyEvent* event) {
    // Before OK mode Esc falls through to QWidget and, unlike Cancel, does not request an abort.
    if (event->key() == Qt::Key_Escape && ok_mode_) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuorvelWindow::closeEvent(QCloseEvent* event) {
    // During a run the window stays: closing it is a request to abort.
    if (!ok_mode_) {
        abort_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

DescribeWindow::DescribeWindow(const DescriptionTexts& t, QWidget* parent) : QDialog(parent) {
    setObjectName("TDescribeWin");
    setWindowTitle(q(t.caption));
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    // Labels stack in the order of the calls, so that order is the layout.
    auto add = [&](const std::string& text, const QString& name) {
        auto* l = new QLabel(q(text), this);
        l->setObjectName(name);
        l->setWordWrap(true);
        layout->addWidget(l);
    };
    add(t.version_line, "Label14");
    add(t.maker, "Label1");
    add(t.intro, "Label2");
    auto* edit = new QLineEdit(q(t.usage), this);
    edit->setObjectName("Edit1");
    edit->setReadOnly(true);
    layout->addWidget(edit);
    add(t.where, "Label4");
    if (t.options_in_box) {
        auto* memo = new QPlainTextEdit(this);
        memo->setObjectName("Memo1");
        memo->setReadOnly(true);
        // Each call starts a new paragraph, so two options read back as two lines with no newline
        // after the last.
        for (const std::string& line : t.options) memo->appendPlainText(q(line));
        layout->addWidget(memo);
        add(t.example, "Label3");
        add(t.note, "Label15");
    } else {
        int n = 0;
        // Names count from 1: two options become Option1 and Option2.
        for (const std::string& line : t.options) add(line, QString("Option%1").arg(++n));
        add(t.note, "Label15");
        add(t.example, "Label3");
    }
    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // The command line shows whole; the texts wrap at the width that gives.
    varnok::ui::fit_field_to(*edit, edit->text());
    varnok::ui::fit_window_to_contents(*this);
}

int run_with_window(int& argc, char** argv, const ProgramSpec& spec, const std::vector<std::string>& args) {
    // The application object must exist before any widget and, being declared first, is destroyed
    // after both windows. It keeps a reference to argc, which is why argc arrives by reference.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(spec.application_name));
    QuorvelWindow window;
    DescribeWindow description(spec.description);
    int exit_code = 0;
    // The run has to start inside app.exec(), because QCoreApplication::exit() has no effect
    // before the loop is running. The captured locals outlive the loop.
    QTimer::singleShot(10, &window, [&] {
        const RunResult r = spec.run(args, window);
        if (r.outcome == RunResult::Outcome::described) {
            window.hide();
            // Blocks in its own event loop until the dialog is closed; the outer loop is then
            // ended with 0.
            description.exec();
            QCoreApplication::exit(0);
            return;
        }
        // Kept for the case where the user closes the window later, since the loop then ends with
        // 0.
        exit_code = r.exit_code;
        // Nobody could press OK on a window that is not shown: such a run ends by itself.
        if (r.end_at_once) {
            QCoreApplication::exit(exit_code);
            return;
        }
        // A window already on screen is left alone, as placing it again would pull it back to x
        // 216.
        if (!window.isVisible()) window.place_window(true);
    });
    const int code = app.exec();
    // With a run result of 7, a run that ends at once brings 7 through exec(), while a window
    // closed with OK gives 0 there and the 7 comes from exit_code.
    return code != 0 ? code : exit_code;
}

}  // namespace varnok::assembler
