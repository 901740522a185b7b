/*
 * Keeps one table from form name to factory and creates forms out of it, so a caller needs a name
 * but no form class. RegisterStudyScreens fills the table; CreateRegisteredForm looks a name up,
 * calls its factory and puts the name on the result. After that TStudyForm takes over: its first
 * show event runs FormShow under RunGuarded. The table has no lock, so fill and read it on one
 * thread.
 */
#include "UStudyScreen.h"

#include "UFrmAudioCutSet.h"
#include "UFrmBrowseRecite.h"
#include "UFrmFreeSentence.h"
#include "UFrmSingleSentence.h"
#include "UFrmStudyRecord.h"
#include "UFrmStudySpeak.h"
#include "UFrmTranslateTrain.h"
#include "UFrmVFreeSentence.h"
#include "UFrmVSingleSentence.h"
#include "UFrmVWordMake.h"
#include "UFrmVStudySpeak.h"
#include "UFrmVTranslateTrain.h"
#include "UFrmVideoBrowseRecite.h"
#include "UFrmWordMake.h"
#include "UStudyTransport.h"

#include <QtCore/QHash>

#include <stdexcept>

namespace {
// Only factories (plain functions), never a Qt object: the table may outlive
// the application object.
QHash<QString, TFormFactory>& Factories()
{
    // Built at the first call, so a registration made during the static initialisation of another
    // source file still finds a finished table.
    static QHash<QString, TFormFactory> table;
    return table;
}
}  // namespace

TStudyForm::TStudyForm(QWidget* parent) : TForm(parent)
{
    // The layouts' font, whatever font the desktop gives the application.
    setFont(TFont().ToQFont());
}

void TStudyForm::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Run sets its flag before FormShow starts: a show event that arrives while FormShow works
    // does not enter it again, and a FormShow that failed is not tried again at the next show.
    FFirstShow.Run([this] { RunGuarded([this] { FormShow(); }); });
}

TStudyScreen* AsStudyScreen(QWidget* form)
{
    // A cast across two unrelated bases, which only the object's run-time type can settle; a null
    // form gives null.
    return dynamic_cast<TStudyScreen*>(form);
}

void RegisterFormFactory(const QString& formName, TFormFactory factory)
{
    if (factory)
        Factories().insert(formName, std::move(factory));
    else
        Factories().remove(formName);
}

bool HasFormFactory(const QString& formName)
{
    return Factories().contains(formName);
}

QStringList RegisteredFormNames()
{
    // QHash gives its keys in no fixed order; sorting makes the list the same at each call.
    QStringList names = Factories().keys();
    names.sort();
    return names;
}

TForm* CreateRegisteredForm(const QString& formName, QWidget* parent)
{
    // constFind leaves the table as it is, where operator[] would enter an empty factory for an
    // unknown name and HasFormFactory would then report it.
    const auto it = Factories().constFind(formName);
    if (it == Factories().constEnd())
        throw std::runtime_error("No form is registered under the name " + formName.toStdString());
    TForm* form = (*it)(parent);
    if (!form)
        throw std::runtime_error("The factory of " + formName.toStdString() + " made no form");
    // Set after the factory returns, so it replaces a name given in the form's constructor.
    form->setObjectName(formName);
    return form;
}

void RegisterStudyScreens()
{
    // Each study screen and each window of the main window adds its line here.
    RegisterFormFactory(QStringLiteral("FrmAudioCutSet"), [](QWidget* parent) { return new TFrmAudioCutSet(parent); });
    RegisterFormFactory(QStringLiteral("FrmVWordMake"), [](QWidget* parent) { return new TFrmVWordMake(parent); });
    RegisterFormFactory(QStringLiteral("FrmBrowseRecite"),
                        [](QWidget* parent) { return new TFrmBrowseRecite(parent); });
    RegisterFormFactory(QStringLiteral("FrmVideoBrowseRecite"),
                        [](QWidget* parent) { return new TFrmVideoBrowseRecite(parent); });
    RegisterFormFactory(QStringLiteral("FrmStudySpeak"), [](QWidget* parent) { return new TFrmStudySpeak(parent); });
    RegisterFormFactory(QStringLiteral("FrmVStudySpeak"), [](QWidget* parent) { return new TFrmVStudySpeak(parent); });
    RegisterFormFactory(QStringLiteral("FrmTranslateTrain"),
                        [](QWidget* parent) { return new TFrmTranslateTrain(parent); });
    RegisterFormFactory(QStringLiteral("FrmVTranslateTrain"),
                        [](QWidget* parent) { return new TFrmVTranslateTrain(parent); });
    RegisterFormFactory(QStringLiteral("FrmStudyRecord"), [](QWidget* parent) { return new TFrmStudyRecord(parent); });
    RegisterFormFactory(QStringLiteral("FrmSingleSentence"),
                        [](QWidget* parent) { return new TFrmSingleSentence(parent); });
    RegisterFormFactory(QStringLiteral("FrmVSingleSentence"),
                        [](QWidget* parent) { return new TFrmVSingleSentence(parent); });
    RegisterFormFactory(QStringLiteral("FrmFreeSentence"), [](QWidget* parent) { return new TFrmFreeSentence(parent); });
    RegisterFormFactory(QStringLiteral("FrmVFreeSentence"),
                        [](QWidget* parent) { return new TFrmVFreeSentence(parent); });
    RegisterFormFactory(QStringLiteral("FrmWordMake"), [](QWidget* parent) { return new TFrmWordMake(parent); });
}
