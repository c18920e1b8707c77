// The field helpers and the field-event controller, driven with keys and focus changes.

#include "store/core/Mensajes.h"
#include "store/db/Aplicacion.h"
#include "store/ui/Campos.h"
#include "store/ui/MensajesQt.h"
#include "store/ui/SeleccionVisible.h"
#include "store/values/Redondeo.h"
#include "store/values/Validacion.h"
#include "support/Entorno.h"
#include "support/Guion.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace store;
using vkrtest::Guion;

namespace {

// A small window: CUIT (masked), amount, name, notes, a check box and two buttons.
struct Ventana {
    QDialog dlg;
    QLineEdit* cuit = new QLineEdit;
    QLineEdit* importe = new QLineEdit;
    QLineEdit* nombre = new QLineEdit;
    QPlainTextEdit* notas = new QPlainTextEdit;
    QCheckBox* marca = new QCheckBox(QStringLiteral("Marca"));
    QPushButton* aceptar = new QPushButton(QStringLiteral("Aceptar"));
    QPushButton* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Campos* campos = nullptr;
    int verificacionesCuit = 0;
    int verificacionesNombre = 0;

    Ventana() {
        dlg.setWindowTitle(QStringLiteral("Prueba"));
        cuit->setObjectName(QStringLiteral("MECuit"));
        cuit->setInputMask(QStringLiteral("99-99999999-9"));
        importe->setObjectName(QStringLiteral("txtImporte"));
        nombre->setObjectName(QStringLiteral("txtNombre"));
        auto* l = new QVBoxLayout(&dlg);
        for (QWidget* w : std::initializer_list<QWidget*>{cuit, importe, nombre, notas, marca,
                                                         aceptar, cancelar})
            l->addWidget(w);
        campos = new Campos(&dlg);
        campos->verificar(cuit, [this] {
            ++verificacionesCuit;
            if (ValidaCuit(TextoLimpio(cuit))) return true;
            MsgBox(QStringLiteral("C.U.I.T. inválido."), Icono::Critico, dlg.windowTitle());
            return false;
        });
        campos->verificar(nombre, [this] {
            ++verificacionesNombre;
            return true;
        });
        campos->importe(importe);
        campos->sinVerificarAl(cancelar);
        dlg.show();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    void foco(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), w);
    }
};


}  // namespace

TEST(Campos, ImporteFiltraTeclasConSeparadorComa) {
    vkrtest::FormatoRegional s(',', '.');
    Ventana v;
    // Typed the way the field shows it: the point separates thousands.
    v.foco(v.importe);
    QTest::keyClicks(v.importe, "1.234,567");
    EXPECT_EQ(v.importe->text(), "1.234,56"); // a third decimal refused
    QTest::keyClick(v.importe, Qt::Key_Tab);
    EXPECT_EQ(v.importe->text(), "1.234,56");
    EXPECT_EQ(LeerImporte(v.importe->text()), 1234.56);

    struct Caso {
        const char* teclas;
        const char* alSalir;
    };
    const Caso casos[] = {
        {"12.5", "12,50"},       // alone, the point is the decimal comma
        {"25.000", "25.000,00"}, // before three digits, thousands
        {"1.234.567,8", "1.234.567,80"},
        {"12.5.,a-3", "125,30"}, // "12.5." refused; the comma makes the point thousands
        {"12,3.4", "12,34"},     // no point among the decimals
    };
    for (const Caso& c : casos) {
        v.foco(v.importe);
        QTest::keyClicks(v.importe, QString::fromLatin1(c.teclas));
        QTest::keyClick(v.importe, Qt::Key_Tab);
        EXPECT_EQ(v.importe->text(), c.alSalir) << c.teclas;
    }

    // The keypad's decimal key is the decimal comma, whatever it writes.
    v.foco(v.importe);
    QTest::keyClicks(v.importe, "12");
    QTest::keyClick(v.importe, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(v.importe, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(v.importe->text(), "12,5");
    QTest::keyClick(v.importe, Qt::Key_Backspace);
    EXPECT_EQ(v.importe->text(), "12,");
    QTest::keyClick(v.importe, Qt::Key_Tab);
    EXPECT_EQ(v.importe->text(), "12,00");

    // Bare while edited, "#,##0.00" after.
    v.importe->setText("1.234,50");
    v.foco(v.importe);
    EXPECT_EQ(v.importe->text(), "1234,5");
    EXPECT_EQ(v.importe->selectedText(), "1234,5");
    QTest::keyClicks(v.importe, "1234567,891"); // replaces the selection
    EXPECT_EQ(v.importe->text(), "1234567,89");
    QTest::keyClick(v.importe, Qt::Key_Return);
    EXPECT_EQ(v.importe->text(), "1.234.567,89");
    EXPECT_EQ(QApplication::focusWidget(), v.nombre);

    // Pasted text is taken as typed text is: an amount, two decimals at most.
    v.foco(v.importe);
    for (const char* pegado : {"1,234", "12a", "1.2345"}) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(pegado));
        QTest::keyClick(v.importe, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(v.importe->text(), "1234567,89") << pegado;
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("1234.56"));
    v.importe->selectAll();
    QTest::keyClick(v.importe, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(v.importe, Qt::Key_Tab);
    EXPECT_EQ(v.importe->text(), "1.234,56");
    QGuiApplication::clipboard()->clear();

    // Left half typed, it is no amount: said, not taken as zero.
    Guion g;
    g.responder(Aceptar, QString::fromUtf8("Importe inválido."));
    v.foco(v.importe);
    QTest::keyClicks(v.importe, "1.234.5");
    QTest::keyClick(v.importe, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), v.importe);
    EXPECT_EQ(g.ultimo().titulo, "Prueba");
    QTest::keyClicks(v.importe, "7");
    EXPECT_EQ(v.importe->text(), "7");
}

TEST(Campos, ImporteFiltraTeclasConSeparadorPunto) {
    vkrtest::FormatoRegional s('.', ',');
    Ventana v;
    v.foco(v.importe);
    QTest::keyClicks(v.importe, "1234");
    QTest::keyClick(v.importe, Qt::Key_Comma, Qt::KeypadModifier); // the keypad's decimal key
    QTest::keyClicks(v.importe, "5.,x67");
    EXPECT_EQ(v.importe->text(), "1234.56"); // "," is refused, and so is a third decimal
    QTest::keyClick(v.importe, Qt::Key_Tab);
    EXPECT_EQ(v.importe->text(), "1,234.56");
    // A "," that arrived by pasting is taken as the decimal point on leaving.
    v.importe->setText("7,25");
    v.foco(v.importe);
    QTest::keyClick(v.importe, Qt::Key_Tab);
    EXPECT_EQ(v.importe->text(), "7.25");
}

TEST(Campos, EnterPasaAlCampoSiguiente) {
    Ventana v;
    v.foco(v.nombre);
    QTest::keyClick(v.nombre, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), v.notas);
    // The notes keep Enter for new lines (they opt out by being multi-line).
    QTest::keyClicks(v.notas, "a");
    QTest::keyClick(v.notas, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), v.notas);
    EXPECT_EQ(v.notas->toPlainText(), "a\n");

    v.foco(v.marca);
    QTest::keyClick(v.marca, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), v.aceptar);
    EXPECT_FALSE(v.marca->isChecked());

    v.campos->sinEnterComoTab(v.nombre);
    v.foco(v.nombre);
    QTest::keyClick(v.nombre, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), v.nombre);
}

TEST(Campos, SeleccionAlEntrar) {
    Ventana v;
    v.nombre->setText("Pérez");
    v.foco(v.nombre);
    EXPECT_EQ(v.nombre->selectedText(), "Pérez");
    // A masked field selects the whole mask, also when empty or half full.
    v.foco(v.cuit);
    EXPECT_EQ(v.cuit->selectionStart(), 0);
    EXPECT_EQ(v.cuit->selectedText().size(), 13);
    v.foco(v.nombre);
    v.cuit->setText(QStringLiteral("2012"));
    v.foco(v.cuit);
    EXPECT_EQ(v.cuit->selectionStart(), 0);
    EXPECT_EQ(v.cuit->selectedText().size(), 13);
}

TEST(Campos, VerificacionAlSalirDevuelveElFoco) {
    Ventana v;
    Guion g;
    g.responder(Aceptar, QStringLiteral("C.U.I.T. inválido."));
    v.foco(v.cuit);
    QTest::keyClicks(v.cuit, "20123456780");
    QTest::keyClick(v.cuit, Qt::Key_Return);
    EXPECT_EQ(g.ultimo().titulo, "Prueba");
    EXPECT_EQ(g.ultimo().icono, Icono::Critico);
    EXPECT_EQ(v.verificacionesCuit, 1);
    EXPECT_EQ(QApplication::focusWidget(), v.cuit);
    EXPECT_EQ(v.cuit->selectedText().size(), 13);  // ready to be typed over
    EXPECT_EQ(v.cuit->palette().color(QPalette::Base), ColorResalte());
    EXPECT_FALSE(v.campos->validando());

    // Corrected, it lets the focus go.
    QTest::keyClicks(v.cuit, "20123456786");
    QTest::keyClick(v.cuit, Qt::Key_Tab);
    EXPECT_EQ(v.verificacionesCuit, 2);
    EXPECT_EQ(QApplication::focusWidget(), v.importe);
}

TEST(Campos, CamposVaciosYCancelarNoSeVerifican) {
    Ventana v;
    v.foco(v.cuit);
    QTest::keyClick(v.cuit, Qt::Key_Tab);  // empty: "--" is no CUIT to check
    EXPECT_EQ(v.verificacionesCuit, 0);
    EXPECT_EQ(QApplication::focusWidget(), v.importe);

    v.cuit->setText("20123456780");
    v.foco(v.cuit);
    v.foco(v.cancelar);  // leaving for "Cancelar" does not hold the user
    EXPECT_EQ(v.verificacionesCuit, 0);

    // Only from the CUIT: the name left for "Aceptar" is checked.
    v.campos->sinVerificarAl(v.aceptar, v.cuit);
    v.foco(v.cuit);
    v.foco(v.aceptar);
    EXPECT_EQ(v.verificacionesCuit, 0);
    v.nombre->setText("Pérez");
    v.foco(v.nombre);
    v.foco(v.aceptar);
    EXPECT_EQ(v.verificacionesNombre, 1);
}

TEST(Campos, ElMensajeAbiertoNoDisparaOtraVerificacion) {
    Ventana v;
    Guion g;
    v.nombre->setText("Pérez");
    // While the message is open the focus wanders (as a real message box takes it): the field
    // it lands on and leaves is not checked.
    g.responder([&](const CajaMensaje&) {
        EXPECT_TRUE(v.campos->validando());
        v.nombre->setFocus(Qt::OtherFocusReason);
        v.importe->setFocus(Qt::OtherFocusReason);
        return int(Aceptar);
    });
    v.cuit->setText("20123456780");
    v.foco(v.cuit);
    v.nombre->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(v.verificacionesCuit, 1);
    EXPECT_EQ(v.verificacionesNombre, 0);
    EXPECT_EQ(QApplication::focusWidget(), v.cuit);
}

TEST(Campos, VerificarAhoraAntesDeGrabar) {
    Ventana v;
    Guion g;
    g.responder(Aceptar, QStringLiteral("C.U.I.T. inválido."));
    v.foco(v.aceptar);
    v.cuit->setText("20123456780");
    EXPECT_FALSE(v.campos->verificarAhora(v.cuit));
    EXPECT_EQ(QApplication::focusWidget(), v.cuit);
    v.cuit->setText("20123456786");
    EXPECT_TRUE(v.campos->verificarAhora(v.cuit));
}

TEST(ResaltaError, ParpadeaSinBloquearYDevuelveElFoco) {
    Ventana v;
    const QColor propio = v.nombre->palette().color(QPalette::Base);
    v.foco(v.importe);
    QElapsedTimer reloj;
    reloj.start();
    ResaltaError(v.nombre);
    EXPECT_LT(reloj.elapsed(), 50);  // returns at once
    EXPECT_EQ(QApplication::focusWidget(), v.nombre);
    EXPECT_EQ(v.nombre->palette().color(QPalette::Base), ColorResalte());

    // Red, own, red, own, in 0.1 s steps.
    QList<bool> rojos;
    while (reloj.elapsed() < 600) {
        const bool rojo = v.nombre->palette().color(QPalette::Base) == ColorResalte();
        if (rojos.isEmpty() || rojos.back() != rojo) rojos << rojo;
        QTest::qWait(10);
    }
    EXPECT_EQ(rojos, (QList<bool>{true, false, true, false}));
    EXPECT_EQ(v.nombre->palette().color(QPalette::Base), propio);
    EXPECT_FALSE(v.nombre->testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(QApplication::focusWidget(), v.nombre);

    // A field that cannot take the focus still blinks, and the focus stays put.
    v.cuit->setEnabled(false);
    ResaltaError(v.cuit);
    EXPECT_EQ(QApplication::focusWidget(), v.nombre);
    ResaltaError(nullptr);
}

TEST(Campos, AyudantesDeVentana) {
    QLineEdit e;
    e.setInputMask(QStringLiteral("99-99999999-9"));
    CambiaMascara(&e, QStringLiteral("20123456786"));
    EXPECT_EQ(e.text(), "20-12345678-6");
    EXPECT_EQ(e.inputMask(), "99-99999999-9");
    EXPECT_EQ(TextoLimpio(&e), "20123456786");
    e.clear();
    EXPECT_EQ(TextoLimpio(&e), "");
    QLineEdit periodo;
    periodo.setInputMask(QStringLiteral("99/9999;_"));
    EXPECT_EQ(TextoLimpio(&periodo), "");
    periodo.setText(QStringLiteral("032004"));
    EXPECT_EQ(TextoLimpio(&periodo), "032004");

    QLineEdit fecha;
    fecha.setInputMask(QStringLiteral("99/99/9999"));
    EXPECT_TRUE(FechaOpcional(&fecha));
    fecha.setText(QStringLiteral("31/12/2004"));
    EXPECT_TRUE(FechaOpcional(&fecha));
    fecha.setText(QStringLiteral("31/11/2004"));
    EXPECT_FALSE(FechaOpcional(&fecha));

    QWidget principal;
    principal.setGeometry(100, 80, 800, 600);
    principal.show();
    QDialog hija(&principal);
    hija.resize(200, 100);
    CentraVentana(&principal, &hija);
    const QRect marco = principal.frameGeometry();
    EXPECT_EQ(hija.pos(), QPoint(marco.x() + (marco.width() - 200) / 2,
                                 marco.y() + (marco.height() - 100) / 2));

    hija.setObjectName(QStringLiteral("frmp110"));
    EXPECT_GT(FormCargado(&hija), 0);
    EXPECT_EQ(FormCargado(QStringLiteral("frmp110")), FormCargado(&hija));
    EXPECT_EQ(FormCargado(QStringLiteral("frmp999")), 0);
    QLineEdit suelto;
    EXPECT_GT(FormCargado(&suelto), 0);  // a widget without parent is a window
    auto* dentro = new QLineEdit(&principal);
    EXPECT_EQ(FormCargado(dentro), 0);
}

TEST(Campos, ConUnCuadroDeMensajeReal) {
    // A real modal message box takes the focus and gives it back: the check must still run
    // once, and the field must end with the focus, ready to be typed over.
    Ventana v;
    MensajesQt real;
    instalarMensajes(&real);
    int cuadros = 0;
    QTimer cerrar;
    QObject::connect(&cerrar, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++cuadros;
            EXPECT_EQ(box->text(), "C.U.I.T. inválido.");
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    cerrar.start(20);
    v.nombre->setText("Pérez");
    v.foco(v.cuit);
    QTest::keyClicks(v.cuit, "20123456780");
    QTest::keyClick(v.cuit, Qt::Key_Return);
    // The box closed, the field has the focus back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cuadros == 1 && v.cuit->hasFocus(); }));
    instalarMensajes(nullptr);
    EXPECT_EQ(cuadros, 1);
    EXPECT_EQ(v.verificacionesCuit, 1);
    EXPECT_EQ(v.verificacionesNombre, 0);
    EXPECT_EQ(QApplication::focusWidget(), v.cuit);
    EXPECT_TRUE(v.cuit->hasFocus());
    EXPECT_EQ(v.cuit->selectedText().size(), 13);

    // Typing goes to the field; a good CUIT lets the focus go on.
    QTest::keyClicks(v.cuit, "20123456786");
    QTest::keyClick(v.cuit, Qt::Key_Return);
    EXPECT_EQ(v.cuit->text(), "20-12345678-6");
    EXPECT_EQ(QApplication::focusWidget(), v.importe);
}

TEST(Campos, ElPrimerCampoDeUnaVentanaNuevaSeSelecciona) {
    vkrtest::FormatoRegional s(',', '.');
    QDialog dlg;
    auto* importe = new QLineEdit(QStringLiteral("1.234,50"), &dlg);
    auto* nombre = new QLineEdit(QStringLiteral("Pérez"), &dlg);
    auto* l = new QVBoxLayout(&dlg);
    l->addWidget(importe);
    l->addWidget(nombre);
    auto* campos = new Campos(&dlg);
    campos->importe(importe);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_EQ(QApplication::focusWidget(), importe);
    EXPECT_EQ(importe->text(), "1234,5");
    EXPECT_EQ(importe->selectedText(), "1234,5");
}

TEST(Campos, UnClicQueFallaLaVerificacionNoPulsaElBoton) {
    Ventana v;
    Guion g;
    int pulsado = 0;
    QObject::connect(v.aceptar, &QPushButton::clicked, [&] { ++pulsado; });
    g.responder(Aceptar, QStringLiteral("C.U.I.T. inválido."));
    v.foco(v.cuit);
    QTest::keyClicks(v.cuit, "20123456780");
    QTest::mouseClick(v.aceptar, Qt::LeftButton);
    EXPECT_EQ(pulsado, 0);
    EXPECT_FALSE(v.aceptar->isDown());
    EXPECT_EQ(QApplication::focusWidget(), v.cuit);

    // Once corrected, the same click goes through, and so does the next one.
    v.cuit->selectAll();
    QTest::keyClicks(v.cuit, "20123456786");
    QTest::mouseClick(v.aceptar, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pulsado == 1; }));
    QTest::mouseClick(v.aceptar, Qt::LeftButton);
    EXPECT_EQ(pulsado, 2);
}

// The keys of the whole window: Ctrl+<key> for a picker from any widget (while its field is
// enabled), Enter pressing the command that has the focus, and Enter in a field still moving on.
TEST(Campos, AtajosYEnterEnLosBotones) {
    Ventana v;
    int selector = 0;
    int aceptado = 0;
    QObject::connect(v.aceptar, &QPushButton::clicked, [&] { ++aceptado; });
    v.campos->atajo(Qt::Key_C, [&] { ++selector; }, v.cuit);
    v.campos->enterPulsaBotones();

    for (QWidget* desde : std::initializer_list<QWidget*>{v.nombre, v.notas, v.aceptar}) {
        desde->setFocus();
        QTest::keyClick(desde, Qt::Key_C, Qt::ControlModifier);
    }
    EXPECT_EQ(selector, 3);
    v.nombre->setText(QStringLiteral("Pérez"));
    v.nombre->selectAll();
    QTest::keyClick(v.nombre, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(selector, 3) << "Ctrl+Mayúsculas+C no es el atajo";
    v.cuit->setEnabled(false);
    QTest::keyClick(v.nombre, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(selector, 3) << "con su campo deshabilitado";

    v.foco(v.aceptar);
    QTest::keyClick(v.aceptar, Qt::Key_Return);
    EXPECT_EQ(aceptado, 1);
    v.foco(v.nombre);
    QTest::keyClick(v.nombre, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), v.notas);
    EXPECT_EQ(aceptado, 1);
}

// A picker's key takes a text field's editing key (Ctrl+A, select all) only in the picker's own
// fields, and from controls that edit no text.
TEST(Campos, UnAtajoNoLeQuitaSusTeclasAOtroCampo) {
    Ventana v;
    int calles = 0;
    v.campos->atajo(Qt::Key_A, [&] { ++calles; }, v.cuit, {v.importe});
    v.nombre->setText(QStringLiteral("Pérez"));
    v.foco(v.nombre);
    v.nombre->deselect();
    QTest::keyClick(v.nombre, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(v.nombre->selectedText(), QStringLiteral("Pérez"));
    v.notas->setPlainText(QStringLiteral("uno"));
    v.notas->setFocus();
    QTest::keyClick(v.notas, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(v.notas->textCursor().selectedText(), "uno");
    EXPECT_EQ(calles, 0);
    for (QWidget* propio : std::initializer_list<QWidget*>{v.cuit, v.importe, v.aceptar}) {
        propio->setFocus();
        QTest::keyClick(propio, Qt::Key_A, Qt::ControlModifier);
    }
    EXPECT_EQ(calles, 3);
}

// Every window shows the empty places of its masked fields alike.
TEST(Campos, LasMascarasMuestranBlancos) {
    QDialog dlg;
    auto* cuit = new QLineEdit(&dlg);
    cuit->setInputMask(QStringLiteral("99-99999999-9;_"));
    cuit->setText(QStringLiteral("2012"));
    auto* fecha = new QLineEdit(&dlg);
    fecha->setInputMask(QStringLiteral("99/99/9999"));
    new Campos(&dlg);
    EXPECT_EQ(cuit->displayText(), "20-12      - ");
    EXPECT_EQ(TextoLimpio(cuit), "2012");
    EXPECT_EQ(fecha->displayText(), "  /  /    ");
}

// After a message box the focus that comes back to an amount field selects its whole text, as
// it does when the user enters the field: what is typed next replaces the amount.
TEST(Campos, ElFocoQueVuelveDeUnMensajeSeleccionaElImporte) {
    vkrtest::FormatoRegional s(',', '.');
    Ventana v;
    MensajesQt real;
    instalarMensajes(&real);
    QTimer cerrar;
    QObject::connect(&cerrar, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            QTest::keyClick(box, Qt::Key_Return);
    });
    cerrar.start(20);
    auto seleccionado = [&](const char* texto) {
        return QTest::qWaitFor([&] {
            return v.dlg.isActiveWindow() && v.importe->hasFocus() &&
                   v.importe->selectedText() == QLatin1String(texto);
        });
    };
    // A command reached by its access key leaves the focus in the field; its message over, the
    // focus is sent there again.
    v.foco(v.importe);
    QTest::keyClicks(v.importe, "20,36");
    MsgBox(QStringLiteral("Totales no Coinciden."), Icono::Critico, v.dlg.windowTitle());
    v.importe->setFocus(Qt::OtherFocusReason);
    v.dlg.activateWindow(); // what the window manager does once the box is gone
    EXPECT_TRUE(seleccionado("20,36"));
    QTest::keyClicks(v.importe, "9");
    EXPECT_EQ(v.importe->text(), "9");
    // From another field, as after ResaltaError.
    v.foco(v.nombre);
    MsgBox(QStringLiteral("Totales no Coinciden."), Icono::Critico, v.dlg.windowTitle());
    ResaltaError(v.importe);
    EXPECT_TRUE(seleccionado("9"));
    instalarMensajes(nullptr);
}

// The year and month fields of a period say what is wrong, the same in every window, and load
// once right.
TEST(Campos, CamposDeUnPeriodo) {
    QDialog dlg;
    auto* ano = new QLineEdit(&dlg);
    auto* mes = new QLineEdit(&dlg);
    auto* otro = new QLineEdit(&dlg);
    ano->setInputMask(QStringLiteral("9999"));
    mes->setInputMask(QStringLiteral("99"));
    auto* l = new QVBoxLayout(&dlg);
    for (QWidget* w : {ano, mes, otro})
        l->addWidget(w);
    int cargas = 0;
    auto* campos = new Campos(&dlg);
    campos->periodo(ano, mes, [&] { ++cargas; }, true);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

    struct Caso {
        QLineEdit* campo;
        const char* texto;
        const char* mensaje; // nullptr: accepted, and the period loads
    };
    const Caso casos[] = {
        {ano, "202", "Año inválido."}, {ano, "2024", nullptr}, {mes, "13", "Mes inválido."},
        {mes, "00", "Mes inválido."},  {mes, "", "Mes inválido."}, {mes, "03", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        Guion g;
        if (c.mensaje) g.responder(Aceptar, QString::fromUtf8(c.mensaje));
        const int antes = cargas;
        c.campo->setFocus(Qt::TabFocusReason);
        c.campo->selectAll();
        QTest::keyClick(c.campo, Qt::Key_Backspace);
        QTest::keyClicks(c.campo, QString::fromLatin1(c.texto));
        otro->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(cargas, antes + (c.mensaje ? 0 : 1));
        if (c.mensaje) {
            EXPECT_EQ(g.ultimo().titulo, "Error");
            EXPECT_EQ(g.ultimo().icono, Icono::Critico);
            EXPECT_EQ(QApplication::focusWidget(), c.campo);
        }
    }
}

// One flag per window says the program, not the user, is filling the fields; it nests and
// comes down however its scope ends.
TEST(Campos, LlenandoSeAnidaYBajaSiempre) {
    Ventana v;
    EXPECT_FALSE(v.campos->llenando());
    try {
        Campos::Llenado fuera(*v.campos);
        {
            Campos::Llenado dentro(*v.campos);
            EXPECT_TRUE(v.campos->llenando());
        }
        EXPECT_TRUE(v.campos->llenando());
        throw std::runtime_error("corte");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(v.campos->llenando());
}

// With part of a field's text selected, the accents of its capitals stay drawn: in the strip above
// the text line, accented and plain capitals differ as much as they do without a selection.
TEST(Campos, AcentosDeMayusculasSeleccionadasVisibles) {
    store::InstalarSeleccionVisible();
    const QString acentos = QStringLiteral("ÁÉÍÓÚÑ ÑANDÚ");
    const QString llanas = QStringLiteral("AEIOUN NANDU");
    const QFontMetricsF fm(QApplication::font());
    const int alto = int(std::ceil(-fm.tightBoundingRect(acentos).top() - fm.ascent()));
    if (alto <= 0) GTEST_SKIP() << "the accents of this font stay within its line";

    struct Caso {
        int desde, cuantos;
        Qt::Alignment alineacion;
    };
    for (const Caso& c : {Caso{0, 12, Qt::AlignLeft}, Caso{2, 6, Qt::AlignLeft},
                          Caso{3, 5, Qt::AlignRight}}) {
        SCOPED_TRACE(c.desde);
        QWidget w;
        auto* l = new QVBoxLayout(&w);
        QLineEdit* campos[4];
        for (int i = 0; i < 4; ++i) {
            campos[i] = new QLineEdit(i % 2 ? llanas : acentos, &w);
            campos[i]->setAlignment(c.alineacion | Qt::AlignVCenter);
            campos[i]->setCursorPosition(0);
            if (i >= 2) campos[i]->setSelection(c.desde, c.cuantos);
            l->addWidget(campos[i]);
        }
        w.resize(260, 140);
        w.show();
        QApplication::processEvents();
        QImage img[4];
        for (int i = 0; i < 4; ++i)
            img[i] = campos[i]->grab().toImage();
        const int arriba = campos[0]->inputMethodQuery(Qt::ImCursorRectangle).toRect().top();
        auto diferencias = [&](const QImage& a, const QImage& b) {
            int n = 0;
            for (int y = arriba - alto; y < arriba; ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                    n += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                             std::abs(p.blue() - q.blue()) > 100;
                }
            return n;
        };
        const int sinSeleccion = diferencias(img[0], img[1]);
        const int conSeleccion = diferencias(img[2], img[3]);
        ASSERT_GT(sinSeleccion, 0);
        EXPECT_GE(conSeleccion, sinSeleccion * 7 / 10);
        EXPECT_LE(conSeleccion, sinSeleccion * 13 / 10);
    }
}
