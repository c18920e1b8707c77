#!/usr/bin/env python3
"""Regenera data/4613CalFis.csv, el calendario de vencimientos de los períodos fiscales
enero 2020 a diciembre 2027.

Uso:  python3 data/tools/gen_calendario.py   (escribe ../4613CalFis.csv respecto de este archivo)

Cada obligación vence en el mes siguiente al período, en un día que depende del último dígito
del CUIT. Si ese día es sábado, domingo o feriado nacional, el vencimiento pasa al siguiente
día hábil. Los feriados se calculan con las reglas generales (inamovibles, Carnaval, Viernes
Santo y trasladables al lunes); los cambios puntuales que se dispongan por decreto o
resolución deben corregirse a mano en el archivo generado.
"""
import csv
import datetime as dt
import os

PRIMER_ANIO, ULTIMO_ANIO = 2020, 2027

# (impuesto, concepto) -> día de vencimiento para cada último dígito del CUIT (0..9)
ESQUEMAS = {
    # Ingresos Brutos - DDJJ Agentes de Retención
    (1, 1): [13, 13, 14, 14, 15, 15, 16, 16, 17, 17],
    # Ingresos Brutos - Detalles de Retención Agente de Retención
    (1, 8): [16, 16, 17, 17, 18, 18, 19, 19, 20, 20],
    # Fondo de Salud Pública - DDJJ Mensual Contribuyentes Directos
    (3, 3): [20, 20, 21, 21, 22, 22, 23, 23, 24, 24],
}

INAMOVIBLES = [(1, 1), (3, 24), (4, 2), (5, 1), (5, 25), (6, 20), (7, 9), (12, 8), (12, 25)]
TRASLADABLES = [(6, 17), (8, 17), (10, 12), (11, 20)]


def pascua(anio):
    """Domingo de Pascua (algoritmo gregoriano anónimo)."""
    a = anio % 19
    b, c = divmod(anio, 100)
    d, e = divmod(b, 4)
    f = (b + 8) // 25
    g = (b - f + 1) // 3
    h = (19 * a + b - d - g + 15) % 30
    i, k = divmod(c, 4)
    l = (32 + 2 * e + 2 * i - h - k) % 7
    m = (a + 11 * h + 22 * l) // 451
    mes = (h + l - 7 * m + 114) // 31
    dia = (h + l - 7 * m + 114) % 31 + 1
    return dt.date(anio, mes, dia)


def feriados(anio):
    fs = {dt.date(anio, m, d) for m, d in INAMOVIBLES}
    p = pascua(anio)
    fs |= {p - dt.timedelta(days=48), p - dt.timedelta(days=47), p - dt.timedelta(days=2)}
    for m, d in TRASLADABLES:
        f = dt.date(anio, m, d)
        wd = f.weekday()  # lunes = 0
        if wd in (1, 2):        # martes y miércoles: al lunes anterior
            lunes = f - dt.timedelta(days=wd)
        elif wd in (3, 4):      # jueves y viernes: al lunes siguiente
            lunes = f + dt.timedelta(days=7 - wd)
        else:
            lunes = f
        # si ese lunes ya es feriado (p. ej. 20 de junio), se mantiene la fecha original
        fs.add(f if lunes in fs else lunes)
    return fs


FERIADOS = set()
for _a in range(PRIMER_ANIO, ULTIMO_ANIO + 2):
    FERIADOS |= feriados(_a)


def dia_habil(f):
    while f.weekday() >= 5 or f in FERIADOS:
        f += dt.timedelta(days=1)
    return f


def filas():
    for (imp, cpto), dias in ESQUEMAS.items():
        for anio in range(PRIMER_ANIO, ULTIMO_ANIO + 1):
            for mes in range(1, 13):
                va, vm = (anio + 1, 1) if mes == 12 else (anio, mes + 1)
                for digito in range(10):
                    venc = dia_habil(dt.date(va, vm, dias[digito]))
                    yield imp, cpto, anio * 100 + mes, digito, venc.isoformat()


def main():
    destino = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, '4613CalFis.csv')
    with open(os.path.normpath(destino), 'w', encoding='utf-8', newline='') as f:
        w = csv.writer(f, lineterminator='\n')
        w.writerow(['ImpCod', 'cptoCod', 'calPerFisc', 'calUltDig', 'CalVtoPag'])
        w.writerows(filas())


if __name__ == '__main__':
    main()
