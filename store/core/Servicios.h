#pragma once
// Hooks that the main window fills in, so that rules and task windows reach it without
// including it: the status-bar message, the menu commands of the modules, help topics.
// Each does nothing until installed (tests, command-line use).

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

namespace store {

struct Servicios {
    std::function<void(const QString&)> mensaje;            // status-bar panel "Msg"
    std::function<void(bool, bool)> habilitarMenues;        // lBoleta2044, lRetYPer
    std::function<void(int)> mostrarAyuda;                  // help topic by context number
    // Opens a task window by name as its menu command does, once the window that asks has closed.
    std::function<void(const QString&)> abrirVentana;
};

Servicios& servicios();

// Shows the text in the main window's status bar ("" clears it).
void Mensaje(const QString& texto);
void HabilitarMenues(bool lBoleta2044, bool lRetYPer);
void MostrarAyuda(int contexto);
// A task window asks for the next one ("frmp110a" after a new taxpayer); nothing without a main
// window.
void AbrirVentana(const QString& nombre);

// "Today" and "now" come from here so that tests can fix them.
QDate Hoy();
QDateTime Ahora();
// Fixes the clock (an invalid date gives the real clock back).
void FijarHoy(const QDate& fecha);

}  // namespace store
