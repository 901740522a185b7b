// A stand-in input method for the tests: a platform input context that Qt
// loads as it loads a real one (QT_IM_MODULE=pibo-stand-in, with the folder
// above its platforminputcontexts/ on QT_PLUGIN_PATH). A test composes
// through it and chooses what it does with its composition when the
// application asks it to commit or to forget it: nothing, as where no input
// method runs; commit it when asked to commit it, as IBus does; or commit it
// when told to forget it, as Fcitx 5 does. Told to forget it, it forgets it
// in every case. It puts its cursor at the composition's end, as IBus
// does, or at its start, as Fcitx 5 does. The test reaches it as the
// application object's property "pibo.standInInputMethod" (TestSupport.h:
// StandInInputMethod()).

#include <QtCore/QCoreApplication>
#include <QtCore/QVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/qpa/qplatforminputcontext.h>
#include <QtGui/qpa/qplatforminputcontextplugin_p.h>

// (At file scope: the plugin's entry point names its class.)
class TStandInInputContext : public QPlatformInputContext {
    Q_OBJECT
    // "", "commit" or "reset": when the composition goes into the text.
    Q_PROPERTY(QString commitsOn MEMBER FCommitsOn)
    // "" or "end", or "start": where the composition's cursor stands.
    Q_PROPERTY(QString cursorAt MEMBER FCursorAt)
    // The times the application asked it to commit and to forget.
    Q_PROPERTY(int commitCalls MEMBER FCommitCalls)
    Q_PROPERTY(int resetCalls MEMBER FResetCalls)

public:
    bool isValid() const override { return true; }

    // The composition shown in the object with the focus, its cursor where
    // cursorAt says.
    Q_INVOKABLE void Compose(const QString& text)
    {
        FComposing = text;
        Send(text, QString());
    }

    void commit() override
    {
        ++FCommitCalls;
        if (FCommitsOn == QLatin1String("commit"))
            CommitComposition();
    }

    void reset() override
    {
        ++FResetCalls;
        if (FCommitsOn == QLatin1String("reset"))
            CommitComposition();
        FComposing.clear();
    }

private:
    void CommitComposition()
    {
        if (FComposing.isEmpty())
            return;
        const QString text = FComposing;
        FComposing.clear();
        Send(QString(), text);
    }

    void Send(const QString& preedit, const QString& commit) const
    {
        QObject* focus = QGuiApplication::focusObject();
        if (!focus)
            return;
        const int cursor = FCursorAt == QLatin1String("start") ? 0 : int(preedit.size());
        QInputMethodEvent event(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1, QVariant())});
        event.setCommitString(commit);
        QCoreApplication::sendEvent(focus, &event);
    }

    QString FCommitsOn;
    QString FCursorAt;
    QString FComposing;
    int FCommitCalls = 0;
    int FResetCalls = 0;
};

class TStandInInputMethodPlugin : public QPlatformInputContextPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformInputContextFactoryInterface_iid FILE "stand-in-input-method.json")

public:
    QPlatformInputContext* create(const QString& key, const QStringList&) override
    {
        if (key.compare(QLatin1String("pibo-stand-in"), Qt::CaseInsensitive) != 0)
            return nullptr;
        auto* context = new TStandInInputContext;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->setProperty("pibo.standInInputMethod", QVariant::fromValue<QObject*>(context));
        return context;
    }
};

#include "StandInInputMethod.moc"
