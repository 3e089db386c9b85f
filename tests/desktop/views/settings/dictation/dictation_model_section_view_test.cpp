// The Model section's QML over its real controller, a scripted provider
// and a clock moved by hand, in an offscreen window: the rows the chosen
// model's status shows, the progress row with its bar, the picker disabled
// while downloading, the delete confirmation and the error alert.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <mutex>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/settings/dictation/dictation_model_section_controller.hpp"
#include "tests/desktop/views/settings/dictation/dictation_model_section_fakes.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::views::settings {
namespace {

using namespace std::chrono_literals;
using models::ModelSize;
using test::model_section::ScriptedDictationProvider;

// The path is taken from the source root that the build bakes in, so `relative` starts without a
// slash: "desktop/views/x.qml" becomes "<root>/desktop/views/x.qml" as a file URL.
QUrl source_file(const char* relative) {
  return QUrl::fromLocalFile(QStringLiteral(QT_TESTCASE_SOURCEDIR "/") + QLatin1String(relative));
}

// The section's own file and the settings form's parts it is built from,
// straight from the sources, under the module the application names them.
void register_section_files() {
  // QML type registration is process-wide while SetUp runs for each test, so the flag keeps a
  // second test in the same process from registering the types again.
  static std::once_flag once;
  std::call_once(once, [] {
    qmlRegisterType(source_file("desktop/views/settings/form/SettingsSection.qml"), "Marblewick.Settings", 1, 0,
                    "SettingsSection");
    qmlRegisterType(source_file("desktop/views/settings/form/SettingsCaption.qml"), "Marblewick.Settings", 1, 0,
                    "SettingsCaption");
  });
}

// Member order matters here: the section is built from the provider and the clock, so both come
// before it. The view comes last and is therefore destroyed first, while the controller, engine
// and window it uses still exist.
class ModelSectionView : public ::testing::Test {
 protected:
  ScriptedDictationProvider provider_;
  test::ManualClock clock_;
  DictationModelSectionController section_{provider_, clock_, nullptr};
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> view_;

  void SetUp() override {
    kit::register_kit(engine_);
    register_section_files();
    // The kit and the section's parts are registered before this line because the component
    // resolves its imports as it compiles. A local file loads synchronously, so readiness can be
    // asserted straight away.
    QQmlComponent component(&engine_, source_file("desktop/views/settings/dictation/DictationModelSection.qml"));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The controller goes in as an initial property, so the first evaluation of the bindings
    // already sees it. A root that is not an item casts to null and fails the assertion below.
    view_.reset(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"controller", QVariant::fromValue<QObject*>(&section_)}})));
    ASSERT_NE(view_, nullptr) << component.errorString().toStdString();
    window_.resize(420, 600);
    // This sets the visual parent only; `view_` still owns the item.
    view_->setParentItem(window_.contentItem());
    view_->setWidth(420);
  }

  // Everything but the switch and the size keeps its default, so the size is the only thing that
  // differs between tests.
  void show(ModelSize size) {
    models::DictationSettings settings;
    settings.enabled = true;
    settings.model_size = size;
    section_.set_settings(settings);
  }
  // By object name in the window's items, the delegates and the alerts'
  // buttons included, which are no QObject children of the section.
  QObject* find(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    // The object tree is tried first, then the visual tree. A name missing from both fails the
    // test here and still returns null, since a function with a result cannot use ASSERT.
    QObject* found = view_->findChild<QObject*>(wanted);
    if (found == nullptr) found = find_item(window_.contentItem(), wanted);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Depth first, parent before children: with duplicate names the first one in child order wins.
  static QObject* find_item(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QObject* found = find_item(child, name)) return found;
    }
    return nullptr;
  }
  // A hidden row must still exist in the tree: a missing one also gives false, but `find` has
  // already failed the test, so EXPECT_FALSE(shown(...)) cannot pass on a mistyped name. For an
  // item, "visible" is also false when an ancestor is hidden.
  bool shown(const char* name) const {
    QObject* item = find(name);
    return item != nullptr && item->property("visible").toBool();
  }
  QString text_of(const char* name) const {
    QObject* item = find(name);
    return item == nullptr ? QString() : item->property("text").toString();
  }
  // Emits the button's signal by name instead of sending a mouse event, so position, visibility
  // and the enabled state play no part. The handlers run before the call returns, which is why the
  // tests check results without waiting.
  static void click(QObject* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(button, "clicked"));
  }
};

TEST_F(ModelSectionView, TheStatusRowFollowsTheChosenModel) {
  provider_.set_downloaded(ModelSize::small, true);
  show(ModelSize::small);
  EXPECT_TRUE(shown("downloadedRow"));
  EXPECT_FALSE(shown("downloadModelButton"));
  EXPECT_FALSE(shown("downloadProgressRow"));
  EXPECT_EQ(text_of("modelSizeSmall"), "Small (466 MB)");
  EXPECT_TRUE(find("modelSizeSmall")->property("checked").toBool());
  EXPECT_EQ(text_of("modelSizeMedium"), "Medium (1.5 GB)");
  EXPECT_EQ(text_of("modelSectionFooter"),
            "Larger models are more accurate but require more RAM. ~2.5 GB RAM recommended.");

  QSignalSpy chosen(&section_, &DictationModelSectionController::modelSizeChosen);
  click(find("modelSizeBase"));
  // Fatal on purpose: the next line indexes the first emission.
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), static_cast<int>(ModelSize::base));
  // Nothing hands the section a new record after the click, so the moved check mark and the
  // changed row follow from the choice alone. Base was never marked as downloaded, hence its
  // Download button.
  EXPECT_TRUE(find("modelSizeBase")->property("checked").toBool());
  EXPECT_FALSE(find("modelSizeSmall")->property("checked").toBool());
  EXPECT_TRUE(shown("downloadModelButton"));
  EXPECT_EQ(text_of("downloadSizeText"), "140 MB");
  EXPECT_FALSE(shown("downloadedRow"));
}

TEST_F(ModelSectionView, TheProgressRowShowsAtOnceAndTheBarFills) {
  show(ModelSize::small);
  click(find("downloadModelButton"));
  // Neither the clock nor the event loop has moved since the click: the row must not wait for a
  // first progress answer, and starts at 0%.
  EXPECT_TRUE(shown("downloadProgressRow"));
  EXPECT_FALSE(shown("downloadModelButton"));
  EXPECT_EQ(text_of("downloadingText"), "Downloading Small model...");
  EXPECT_EQ(text_of("downloadPercentText"), "0%");
  EXPECT_EQ(find("downloadProgressBar")->property("value").toDouble(), 0.0);
  EXPECT_FALSE(find("modelSizePicker")->property("enabled").toBool());
  EXPECT_EQ(text_of("modelSectionFooter"), "Please wait for the download to complete before changing model size.");

  provider_.progress_answers = {models::ModelDownloadProgress{
      .size = ModelSize::small, .language = "en", .bytes_downloaded = 10, .total_bytes = 10, .percent = 100}};
  // Moving the clock runs nothing by itself; `check_timers` then fires what is due, and half a
  // second is enough for the next progress answer to be read.
  clock_.advance(500ms);
  section_.check_timers();
  EXPECT_EQ(text_of("downloadPercentText"), "100%");
  EXPECT_EQ(find("downloadProgressBar")->property("value").toDouble(), 100.0);
  // The bar runs from 0 to 100, so it takes the percentage unscaled.
  EXPECT_EQ(find("downloadProgressBar")->property("to").toDouble(), 100.0);

  // The end of the provider's download, not the 100 percent reported above, is what the row change
  // and the enabled picker are tied to here.
  provider_.finish_download();
  EXPECT_FALSE(shown("downloadProgressRow"));
  EXPECT_TRUE(shown("downloadedRow"));
  EXPECT_TRUE(find("modelSizePicker")->property("enabled").toBool());
}

TEST_F(ModelSectionView, DeleteOpensTheConfirmationAndItsButtonDeletes) {
  provider_.set_downloaded(ModelSize::base, true);
  show(ModelSize::base);
  QObject* confirmation = find("deleteModelAlert");
  click(find("deleteModelButton"));
  EXPECT_TRUE(confirmation->property("visible").toBool());
  EXPECT_EQ(confirmation->property("title").toString(), "Delete Model?");
  // The first click only asks; nothing may reach the provider before the confirmation's own
  // button.
  EXPECT_EQ(provider_.count("delete"), 0);

  // Alert buttons are named after their alert, then "Button" and the label.
  click(find("deleteModelAlertButtonDelete"));
  EXPECT_EQ(provider_.count("delete"), 1);
  EXPECT_FALSE(section_.show_delete_confirmation());
  EXPECT_TRUE(shown("downloadModelButton"));
}

TEST_F(ModelSectionView, ARefusedDeletionShowsTheErrorAlert) {
  provider_.set_downloaded(ModelSize::base, true);
  // Recording while Base is the chosen model makes that model busy, which is the ground for the
  // refusal.
  provider_.state = models::DictationState{models::DictationState::Recording{}};
  show(ModelSize::base);
  // Both steps go to the controller directly, in the order the buttons would call them, as only
  // the resulting alert matters here.
  section_.requestDelete();
  section_.confirmDelete();
  QObject* alert = find("modelErrorAlert");
  EXPECT_TRUE(alert->property("shown").toBool());
  EXPECT_EQ(alert->property("title").toString(), "Error");
  EXPECT_TRUE(alert->property("message").toString().contains("Base model is in use"));

  click(find("modelErrorAlertButtonOK"));
  // Both ends are checked: OK must clear the controller's flag, and the alert must follow it.
  EXPECT_FALSE(section_.show_error());
  EXPECT_FALSE(alert->property("shown").toBool());
}

}  // namespace
}  // namespace mw::views::settings
