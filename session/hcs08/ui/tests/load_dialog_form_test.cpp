// The load dialog's form offscreen: the stored file in its box, the flash choice disabled
// without the programmer, the algorithm controls following the flash choice, and Load
// carrying the form's values into the load.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "session/hcs08/ui/load_dialog_view.h"
#include "shell/ini_access.h"
#include "session_fixture.h"

namespace varnok::hcs08::testing {
namespace {

// The fixture is its own dialog host. The programmer path lies in the test's directory, so a test
// decides whether there is a programmer by writing that file or not.
class LoadDialogFormTest : public Hcs08Fixture, private LoadDialogHost {
protected:
    LoadDialogFormTest() : dialog(cmds, *this, view) {
        ui.loader = &dialog;
        state.desktop_file_name = "BREVIKHCS08.dsk";
    }
    std::filesystem::path programmer_path() const override { return dir.path() / "CTolvanHCS08"; }
    ProgrammerPort programmer_port() override { return {}; }
    void release_port() override {}
    void reacquire_port() override {}

    // Runs `user` once the form is up.
    void when_shown(std::function<void(ui::LoadDialogForm&)> user) {
        // Must be queued before the command that opens the dialog, because that command blocks in
        // exec(); the zero timer fires from the modal loop inside it. The callback has to close
        // the form for the command to return.
        QTimer::singleShot(0, [this, user] {
            ASSERT_TRUE(view.form());
            ASSERT_TRUE(view.form()->isVisible());
            user(*view.form());
        });
    }

    // Declared ahead of the dialog, which takes it in its constructor: members are built in this
    // order.
    ui::QtLoadDialogView view;
    Hcs08LoadDialog dialog;
};

TEST_F(LoadDialogFormTest, LoadCarriesTheFormIntoTheLoad) {
    const auto object = dir.write("prog.s19", "S9030000FC\n");
    // An older path is stored first, so the test sees it both fill the box and be replaced after
    // the load.
    IniAccess(state).ini_write_string(state.desktop_file_name, "HCS08", "FILE1", "/old/file.s19");
    when_shown([&](ui::LoadDialogForm& f) {
        EXPECT_EQ(f.windowTitle().toStdString(), "HCS08 File Load Dialog - Debug and Object Information");
        EXPECT_EQ(f.file_box()->text().toStdString(), "/old/file.s19");
        EXPECT_FALSE(f.flash_button()->isEnabled()) << "no programmer";
        EXPECT_TRUE(f.ram_button()->isChecked());
        EXPECT_FALSE(f.algorithm_box()->isEnabled());
        f.file_box()->setText(QString::fromStdString(object.string()));
        f.gotil_main_box()->setChecked(true);
        // The click accepts the form, so run() copies the boxes to the controls and calls ok()
        // before the command returns.
        f.load_button()->click();
    });
    run("HLOADDIALOG");
    EXPECT_EQ(info.loads, std::vector<std::string>{object.string()});
    EXPECT_EQ(IniAccess(state).ini_read_string(state.desktop_file_name, "HCS08", "FILE1", ""), object.string());
    EXPECT_TRUE(dialog.controls().gotil_main);
}

TEST_F(LoadDialogFormTest, TheFlashChoiceEnablesTheAlgorithmControls) {
    // An empty file under the programmer's name is enough to make the flash choice available.
    dir.write("CTolvanHCS08", "");
    when_shown([&](ui::LoadDialogForm& f) {
        EXPECT_TRUE(f.flash_button()->isEnabled());
        f.flash_button()->setChecked(true);
        EXPECT_TRUE(f.algorithm_box()->isEnabled());
        EXPECT_TRUE(f.keep_open_box()->isEnabled());
        EXPECT_TRUE(f.algorithm_browse_button()->isEnabled());
        f.ram_button()->setChecked(true);
        EXPECT_FALSE(f.algorithm_box()->isEnabled());
        f.reject();
    });
    // The form was rejected, so ok() is not reached: no output and no load.
    EXPECT_EQ(run("HLOADDIALOG"), std::vector<std::string>{});
    EXPECT_TRUE(info.loads.empty());
}

}  // namespace
}  // namespace varnok::hcs08::testing

int main(int argc, char** argv) {
    // Qt needs the application object before a widget is made, hence a main() of its own here.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
