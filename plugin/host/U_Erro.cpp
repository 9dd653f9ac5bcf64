/*
 * Shows an error in a frameless window painted in code and keeps the raw text at hand for copying.
 * The message's content decides the route: one naming CTB_ONLINE opens a window of recorded
 * accounting inconsistencies, while others are matched against typing errors, then passed to a
 * database function, then checked for session trouble. The resulting text goes through one display
 * step, and sMensagemTecnica holds the technical message. The database steps catch their own
 * failures, because this code runs while another error is already being reported.
 */
#include "host/U_Erro.h"

#include "iface/erro_sessao.h"

#include "host/U_ProcessarContabilizacaoInconsistencia.h"
#include "host/library.h"
#include "platform/data/dataset.h"
#include "platform/ui/guard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <memory>

namespace kuvra {

TF_Erro *F_Erro = nullptr;

namespace {

// The window, its artwork and the positions of its controls are all worked out from this size, so
// they change together.
const int kWidth = 479, kHeight = 208;

QPixmap backgroundArtwork()
{
    QPixmap pm(kWidth, kHeight);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A navy band on the left fading into the white of the text area, and a thin frame.
    QLinearGradient band(0, 0, 90, 0);
    band.setColorAt(0, QColor(0, 0, 128, 60));
    band.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, 90, kHeight), band);
    // The second gradient covers the bottom 48 pixels, from y = 160 to 208, and grows from
    // transparent to a faint navy.
    QLinearGradient foot(0, kHeight - 48, 0, kHeight);
    foot.setColorAt(0, QColor(255, 255, 255, 0));
    foot.setColorAt(1, QColor(0, 0, 128, 40));
    p.fillRect(QRect(0, kHeight - 48, kWidth, 48), foot);
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on the rectangle's edge, so the inset of 1 keeps the whole stroke
    // inside the pixmap.
    p.drawRect(QRectF(1, 1, kWidth - 2, kHeight - 2));
    return pm;
}

QPixmap iconArtwork()
{
    // Same size as the Image2 label, so the icon is shown unscaled; the triangle's tip and the
    // exclamation mark's dot sit on the middle, x = 26.5.
    QPixmap pm(53, 57);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A warning triangle with an exclamation mark.
    QPainterPath tri;
    tri.moveTo(26.5, 5);
    tri.lineTo(50, 50);
    tri.lineTo(3, 50);
    tri.closeSubpath();
    p.setPen(QPen(QColor(150, 90, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient g(0, 5, 0, 50);
    g.setColorAt(0, QColor(255, 230, 90));
    g.setColorAt(1, QColor(245, 170, 20));
    p.setBrush(g);
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 30, 0));
    p.drawRoundedRect(QRectF(24, 18, 5, 19), 2, 2);
    p.drawEllipse(QPointF(26.5, 43), 3, 3);
    return pm;
}

// Runs a PL/SQL block given as lines joined without separators.
void runBlock(const QStringList &lines)
{
    kdata::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // The leading blanks in the callers' lines do the separating: "BEGIN" and "  KUVRA_FIS..."
    // join to "BEGIN  KUVRA_FIS...". A line without them would run into the word before it.
    q.setSql(lines.join(QString()));
    q.execSql();
}

}   // namespace

TF_Erro::TF_Erro(QWidget *parent) : kui::Form(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setCaption(QStringLiteral("Mensagem"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setClientSize(kWidth, kHeight);
    setFixedBorder(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Created first because Qt stacks later siblings above earlier ones; the background thus stays
    // behind the icon, the text and the button.
    Image1 = new QLabel(this);
    registerComponent(Image1, QStringLiteral("TImage"), QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setPixmap(backgroundArtwork());
    Image1->setScaledContents(true);
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);

    Image2 = new QLabel(this);
    registerComponent(Image2, QStringLiteral("TImage"), QStringLiteral("Image2"));
    Image2->setGeometry(16, 18, 53, 57);
    Image2->setPixmap(iconArtwork());
    Image2->setAttribute(Qt::WA_TranslucentBackground);

    Memo1 = new QPlainTextEdit(this);
    registerComponent(Memo1, QStringLiteral("TMemo"), QStringLiteral("Memo1"));
    // The width is 479 - 84 - 16 = 379, which leaves a margin of 16 at the right edge.
    Memo1->setGeometry(84, 18, kWidth - 84 - 16, 140);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    {
        QPalette mp = Memo1->palette();
        mp.setColor(QPalette::Text, QColor(0, 0, 128));
        // A base colour with alpha 0, together with the viewport's fill switched off below, lets
        // the background artwork show through the text area.
        mp.setColor(QPalette::Base, QColor(255, 255, 255, 0));
        Memo1->setPalette(mp);
        Memo1->viewport()->setAutoFillBackground(false);
        QFont f(QStringLiteral("MS Sans Serif"), 9);
        Memo1->setFont(f);
    }

    SpeedButton1 = new kui::SpeedButton(QStringLiteral("&OK"), QString(), this);
    registerComponent(SpeedButton1, QStringLiteral("TSpeedButton"), QStringLiteral("SpeedButton1"));
    // Placed from the bottom right corner: x = 479 - 16 - 75 = 388 and y = 208 - 12 - 25 = 171.
    SpeedButton1->setGeometry(kWidth - 16 - 75, kHeight - 12 - 25, 75, 25);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->onClick = [this] { kui::guard(SpeedButton1, [this] { SpeedButton1Click(SpeedButton1); }); };

    PopupMenu1 = new kui::PopupMenu(this);
    registerComponent(PopupMenu1, QStringLiteral("TPopupMenu"), QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = new kui::MenuItem(QStringLiteral("Copiar informações técnicas"), QString(), PopupMenu1);
    registerComponent(Copiarinformaestcnicas1, QStringLiteral("TMenuItem"), QStringLiteral("Copiarinformaestcnicas1"));
    PopupMenu1->addItem(Copiarinformaestcnicas1);
    Copiarinformaestcnicas1->onClick = [this] {
        kui::guard(Copiarinformaestcnicas1, [this] { Copiarinformaestcnicas1Click(Copiarinformaestcnicas1); });
    };
    Fechar1 = new kui::MenuItem(QStringLiteral("Fechar"), QStringLiteral("Enter"), PopupMenu1);
    registerComponent(Fechar1, QStringLiteral("TMenuItem"), QStringLiteral("Fechar1"));
    PopupMenu1->addItem(Fechar1);
    Fechar1->onClick = [this] { kui::guard(Fechar1, [this] { SpeedButton1Click(Fechar1); }); };
    PopupMenu1->attachTo(Memo1);

    onShow = [this] { Memo1->setFocus(Qt::OtherFocusReason); };
}

void TF_Erro::SpeedButton1Click(QObject *) { setModalResult(kui::mrOk); }

QString TF_Erro::informacoesTecnicas() const
{
    QString memo = Memo1->toPlainText();
    // The memo separates lines with a bare LF; they become CR LF to match the line ends added
    // below. The technical message is copied as it was received.
    memo.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QStringList lines{QStringLiteral("****** Mensagem Exibida ******"), memo, QString(),
                            QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica};
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

void TF_Erro::Copiarinformaestcnicas1Click(QObject *) { QGuiApplication::clipboard()->setText(informacoesTecnicas()); }

void TF_Erro::Translate(QObject *Sender, const std::exception &E) { Translate(Sender, QString::fromUtf8(E.what())); }

namespace {
// The context must stay "TF_Erro", since Qt finds a translation by context and source text
// together. The lookup happens at each call, so it follows the language active at that moment.
QString Tr(const char *text) { return QCoreApplication::translate("TF_Erro", text); }

// What the user can cause by typing (a value that is no number or date, one
// larger than its column) in the language of the windows; the access layer
// writes these in English and the database in Portuguese.
QString mensagemDigitacao(const QString &message)
{
    // For "'12x' is not a valid integer value" the first group holds 12x and the second the kind.
    // The dot also matches line breaks, so a typed value spanning several lines is still
    // recognised.
    static const QRegularExpression conversao(
        QStringLiteral("'(.*)' is not a valid (integer value|floating point value|date and time)"),
        QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = conversao.match(message); m.hasMatch()) {
        const QString tipo = m.captured(2);
        // The first letter is enough to tell the three kinds apart: i for integer, f for floating
        // point, otherwise date and time.
        const char *texto = tipo.startsWith(u'i') ? "\"%1\" não é um número inteiro válido."
            : tipo.startsWith(u'f')               ? "\"%1\" não é um número válido."
                                                  : "\"%1\" não é uma data e hora válida.";
        return Tr(texto).arg(m.captured(1));
    }
    // The greedy start runs to the last quoted name, which is the column: from "S"."T"."NOME"
    // (actual: 45, maximum: 40) the groups are NOME, 45 and 40.
    static const QRegularExpression tamanho(
        QStringLiteral("ORA-12899: .*\\.\"([^\"]+)\" \\(actual: (\\d+), maximum: (\\d+)\\)"));
    // The maximum comes before the actual length in the text, hence group 3 ahead of group 2: NOME
    // accepts 40 and received 45. Passing all three to one arg call keeps a % in a name from being
    // taken as a placeholder.
    if (const auto m = tamanho.match(message); m.hasMatch())
        return Tr("O campo %1 aceita no máximo %2 caracteres e recebeu %3.")
            .arg(m.captured(1), m.captured(3), m.captured(2));
    if (message.contains(QLatin1String("ORA-01438")))
        return Tr("Um número informado tem mais dígitos do que o campo aceita.");
    if (message.contains(QLatin1String("ORA-01722")))
        return Tr("Um valor informado não é um número válido.");
    // An empty result means the message is no known typing error, and the caller goes on to the
    // database.
    return QString();
}
}   // namespace

// Picks the text to show for a raw message. Typing errors are settled before the database is
// asked, so they need no connection, and the technical message is stored first so that it is there
// whichever text is shown.
void TF_Erro::Translate(QObject *, const QString &message)
{
    if (message.contains(QStringLiteral("CTB_ONLINE"), Qt::CaseSensitive)) {
        accountingPath(message);
        return;
    }
    sMensagemTecnica = message;
    if (const QString digitacao = mensagemDigitacao(message); !digitacao.isEmpty()) {
        showMessage(digitacao);
        return;
    }
    QString shown;
    try {
        std::unique_ptr<kdata::Query> q(new kdata::Query(this));
        q->setDatabaseName(QStringLiteral("Data_Base"));
        q->setSql(QStringLiteral("select kuvra.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        q->paramByName(QStringLiteral("1")).setAsString(message);
        q->open();
        shown = q->fieldByName(QStringLiteral("mensagem")).asString();
    } catch (...) {
        // The database cannot translate it (not reachable, package missing):
        // the raw text is still better than a failure leaving the handler.
        shown = message;
    }
    // A held record or a lost connection the database did not explain (it may
    // be the very connection that was lost): said here.
    if (shown == message)
        if (const QString explicacao = mensagemSessao(message); !explicacao.isEmpty())
            shown = explicacao;
    showMessage(shown);
}

void TF_Erro::showMessage(const QString &shown)
{
    // The text is set before the check below, so a window already on screen shows the new message
    // without a second modal run.
    Memo1->setPlainText(shown);
    // A failure raised while the window is already up only changes its text.
    if (isModalRunning())
        return;
    showModal();
}

// Has the database record the inconsistencies, shows them if there are any and then empties the
// table. The first failure text is kept on the way, and only if there is one does the original
// message appear in this window.
void TF_Erro::accountingPath(const QString &message)
{
    QString failure;
    try {
        runBlock({QStringLiteral("BEGIN"),
                  QStringLiteral("  KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;"),
                  QStringLiteral("END;")});
        // A QPointer turns null if the window is destroyed in the meantime, so the deleteLater
        // calls below cannot touch a dead object.
        QPointer<TF_ProcessarContabilizacaoInconsistencia> w;
        try {
            F_ProcessarContabilizacaoInconsistencia = new TF_ProcessarContabilizacaoInconsistencia;
            w = F_ProcessarContabilizacaoInconsistencia;
            if (Application)
                Application->own(w.data());
            w->Q_Inconsistencia->close();
            w->Q_Inconsistencia->open();
            if (!w->Q_Inconsistencia->isEmpty())
                w->showModal();
        } catch (...) {
            if (w)
                w->deleteLater();
            // Passed on after the window's release so that the outer handlers record the failure
            // text and the cleanup block still runs.
            throw;
        }
        if (w)
            w->deleteLater();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Erro desconhecido.");
    }
    // The next accounting failure starts from an empty table, also after a failure here.
    try {
        runBlock({QStringLiteral("BEGIN"),
                  QStringLiteral("  KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"),
                  QStringLiteral("  DELETE KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO;"), QStringLiteral("END;")});
    } catch (const std::exception &e) {
        // An earlier failure keeps its place, as it came first; a failed cleanup alone is still
        // enough to bring up the message.
        if (failure.isEmpty())
            failure = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (failure.isEmpty())
        return;
    // The report could not be shown: tell the user the accounting error itself.
    sMensagemTecnica = message + QStringLiteral("\r\n") + failure;
    showMessage(message);
}

}   // namespace kuvra
