#include "compile/error_messages.hpp"

#include <vector>

namespace sb {

const std::vector<ErrorCodeText>& error_code_texts() {
    static const std::vector<ErrorCodeText> texts = {
        {1, "lunghezza del percorso oltre 1000000 m o negativa"},
        {2, "una progressiva chilometrica (posizione o valore) non è multipla di 50"},
        {3, "inizio della ripetizione segnali non multiplo di 50"},
        {4, "fine della ripetizione segnali non multipla di 50"},
        {5, "ripetizione segnali senza numero di codici (4 o 9) nella parola chiave"},
        {6, "cartello indicatore su un segmento già occupato"},
        {7, "abbattimento su un segmento già occupato"},
        {8, "posizione della stazione non multipla di 50"},
        {9, "lunghezza della stazione non multipla di 100"},
        {10, "troppe stazioni e cartelli indicatori insieme (al massimo 78)"},
        {11, "nessun posto per l'abbattimento davanti al segnale prima di un avviso di rallentamento"},
        {12, "nessun posto per l'abbattimento prima dell'inizio del rallentamento"},
        {13, "nessun posto per l'abbattimento lungo il rallentamento o prima del segnale successivo"},
        {15, "posizione oltre la fine della tabella dei segmenti"},
        {16, "segnale su un segmento già occupato"},
        {17, "avviso di rallentamento su un segmento già occupato"},
        {18, "inizio del rallentamento su un segmento già occupato"},
        {19, "fine del rallentamento su un segmento già occupato"},
        {20, "segmenti dei preavvisi di rallentamento già occupati"},
        {21, "indicatori di velocità su un segmento già occupato"},
        {22, "stazione a meno di 350 m dalla zona della stazione precedente"},
        {23, "più di 80 zone di montagna"},
        {24, "zona della stazione che termina entro i primi 100 m"},
        {25, "errore di lettura: campo mancante, numero non valido o fuori intervallo, "
             "lunghezza del percorso mancante, curva oltre la fine della planimetria o file illeggibile"},
        {101, "descrizione della linea mancante"},
        {102, "descrizione della linea senza la sezione [generale]"},
        {103, "curva senza classe (cifra da 1 a 6) o planimetria oltre 1000000 m"},
    };
    return texts;
}

std::string error_text(int code) {
    for (const auto& t : error_code_texts())
        if (t.code == code) return t.text;
    return "errore sconosciuto";
}

std::string describe_error(const RunState& st) {
    std::string text = "Errore " + std::to_string(st.ErrorCode) + ": " + error_text(st.ErrorCode);
    if (st.ErrorHasPosition) text += " (posizione " + std::to_string(st.ErrorPosition) + " m)";
    return text;
}

}  // namespace sb
