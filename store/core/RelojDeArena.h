#pragma once
// The hourglass pointer while the program works. One object for the length of the work: it
// nests, and the pointer comes back however the work ends (a return, an exception). Without a
// graphical application it does nothing, so rules and command-line use need not care.
//
// Every box, file dialog and modal window that the messages service (store/core/Mensajes.h)
// shows lifts the hourglass while the user is asked, and puts it back after: a question or a
// preview waiting for the user never shows a busy pointer. This file is the one place of the
// program that sets the pointer by hand.
//
//   {
//       store::RelojDeArena reloj;   // hourglass
//       trabajo();                   // a box shown in here lifts it while it is open
//   }                                // ordinary pointer again

namespace store {

class RelojDeArena {
public:
    // Trabajo: the hourglass. Pregunta: the ordinary pointer, even inside a Trabajo (what the
    // messages service holds while the user is asked).
    enum Motivo { Trabajo, Pregunta };
    explicit RelojDeArena(Motivo motivo = Trabajo);
    ~RelojDeArena();
    RelojDeArena(const RelojDeArena&) = delete;
    RelojDeArena& operator=(const RelojDeArena&) = delete;

private:
    Motivo motivo_;
};

// The hourglass is showing now.
bool RelojDeArenaPuesto();

} // namespace store
