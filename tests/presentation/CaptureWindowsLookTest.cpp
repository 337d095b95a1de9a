// Both capture windows in both languages: every text fits its control, and, with
// TELVARIS_SCREENSHOTS set, a picture of each for a person to look at.

#include "Catalogue.h"
#include "CaptureTestSupport.h"
#include "Importer.h"
#include "ScanDialog.h"
#include "ScanTestSupport.h"
#include "TFormTakePicture.h"
#include "WidgetTestSupport.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

TEST(CaptureWindowsLook, TextsFitInBothLanguages)
{
    SaneTestConfig config;
    QTemporaryDir temp;
    Catalogue catalogue(temp.filePath(QStringLiteral("db")));
    Importer importer(catalogue, temp.filePath(QStringLiteral("mail")));
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(70, 130, 180));
    const QString framePath = temp.filePath(QStringLiteral("frame.png"));
    ASSERT_TRUE(frame.save(framePath));
    // Translators stay off and showLanguage switches the language for each pass. English is
    // restored at the end so later tests start from it.
    appTranslator().setTranslatorAllowed(false);
    for (Language language : {Language::English, Language::Portuguese}) {
        showLanguage(appTranslator(), language);
        {
            auto* camera = new FileCamera;
            TFormTakePicture window(camera, importer);
            window.show();
            // The frame sent between the two clicks is what the second click holds, so the texts
            // are measured with a picture in place.
            window.BitBtn3Click();
            camera->send(framePath);
            window.BitBtn3Click(); // the picture state with a picture: every button shows
            expectTextsFit(window);
            saveScreenshot(window, QStringLiteral("TFormTakePicture"), language);
            // A third click and a fresh frame give the preview state for its own screenshot.
            window.BitBtn3Click();
            camera->send(framePath);
            saveScreenshot(window, QStringLiteral("TFormTakePicture-preview"), language);
            window.close();
        }
        RecordingDriver driver;
        ScanDialog dialog(driver, {});
        // Texts are measured only once the dialog has started with the recording driver and is
        // enabled.
        ASSERT_EQ(dialog.Start(), ScanAcquisition::StartOutcome::Enabled);
        dialog.show();
        expectTextsFit(dialog);
        saveScreenshot(dialog, QStringLiteral("ScanDialog"), language);
        dialog.reject();
    }
    showLanguage(appTranslator(), Language::English);
}

} // namespace
