#!/usr/bin/env python3
"""What a user would write: the custody remittance file of a batch, read with
Python's own sqlite3 from the database folder, and the batch recorded as sent.

    remessa_script.py PASTA LOTE ARQUIVO "AAAA-MM-DD HH:MM:SS" USUARIO
"""
import os
import sqlite3
import sys

pasta, lote, arquivo, envio, usuario = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]

db = sqlite3.connect(os.path.join(pasta, "KDB_MAIN.db"))
for schema in ("KUVRA", "KUVRA_FIN", "KUVRA_FIS"):
    db.execute("ATTACH DATABASE ? AS " + schema, (os.path.join(pasta, schema + ".db"),))

rows = db.execute("""
    SELECT CC.CODIGO_EMPRESA_CUSTODIA, CC.NUMERO_CONTA, CC.DIGITO, CC.CODIGO_FILIAL_CUSTODIA,
           AG.CODIGO_AGENCIA, CP.CODIGO_BARRA, CP.VALOR, CP.DATA, CP.VENCIMENTO,
           CP.CODIGO_CLIENTE_EMITENTE, EM.CGC, EM.TIPO_PESSOA, CI.ID_CUSTODIA_CHEQUE_ITEM
      FROM KUVRA_FIN.CUSTODIA_CHEQUE CH
      JOIN KUVRA_FIN.CUSTODIA_CHEQUE_ITEM CI ON CI.ID_CUSTODIA_CHEQUE = CH.ID_CUSTODIA_CHEQUE
      JOIN KUVRA_FIN.CHEQUE_PRE CP ON CP.SEQUENCIAL_CHEQUE_PRE = CI.SEQUENCIAL_CHEQUE_PRE
      JOIN KUVRA_FIN.CONTA_CORRENTE CC ON CC.SEQUENCIAL_CONTA_CORRENTE = CH.SEQUENCIAL_CONTA_CORRENTE
      JOIN KUVRA_FIN.AGENCIA AG ON AG.SEQUENCIAL_AGENCIA = CC.SEQUENCIAL_AGENCIA
      LEFT JOIN KUVRA_FIN.CLIENTE EM ON EM.CODIGO_CLIENTE = CP.CODIGO_CLIENTE_EMITENTE
     WHERE CH.ID_CUSTODIA_CHEQUE = ?""", (lote,)).fetchall()
if not rows:
    sys.exit("O lote não possui cheques.")


def n(v, w):
    t = str(v if v is not None else "").strip()
    return t[:w] if len(t) >= w else t.rjust(w, "0")


def a(v, w):
    return str(v if v is not None else "").strip()[:w].ljust(w)


def dia(d):
    return d[0:4] + d[5:7] + d[8:10]


def centavos(v):
    return str(round(v * 100))


data = dia(envio)
out = []
r0 = rows[0]
out.append("0" + data + "CUSTODIA" + "00000" + n(r0[0], 6) + envio[11:13] + envio[14:16] + envio[17:19] + "237"
           + n(r0[4], 5) + n(r0[1], 13) + a(r0[2], 1) + " " + n(r0[3], 5) + " " * 118 + "0000000001" + " " * 60)
total = 0
for linha, r in enumerate(rows, start=2):
    b = r[5]
    valor = round(r[6] * 100)
    total += valor
    if r[9] is None:
        emitente = "0" * 16
        tipo = "0006"
    else:
        cgc = r[10] or ""
        if r[11] == "J":
            emitente = n(cgc[0:8], 9) + n(cgc[8:12], 5) + n(cgc[12:14], 2)
        else:
            emitente = n(cgc[0:9], 9) + "00000" + n(cgc[9:11], 2)
        tipo = "0004"
    out.append("1" + a(b[8:11], 3) + a(b[0:3], 3) + a(b[3:7], 4) + a(b[18:19], 1) + n(b[19:29], 12) + a(b[7:8], 1)
               + a(b[11:17], 6) + a(b[29:30], 1) + n(valor, 17) + b[17] + dia(r[7]) + dia(r[8]) + emitente
               + "000" + "0" * 20 + n(lote, 7) + "000" + tipo + n(lote, 12) + n(r[12], 13) + " " * 36
               + n(linha, 10) + " " * 60)
out.append("9" + data + "CUSTODIA" + n(len(rows), 9) + n(total, 17) + " " * 137 + n(len(rows) + 2, 10) + " " * 60)

with open(arquivo + ".tmp", "w", encoding="latin-1", newline="") as f:
    f.write("\r\n".join(out) + "\r\n")
    f.flush()
    os.fsync(f.fileno())
os.replace(arquivo + ".tmp", arquivo)

db.execute("UPDATE KUVRA_FIN.CUSTODIA_CHEQUE SET SITUACAO = 'E', DATA_ENVIO = ?, USUARIO_ENVIO = ? "
           "WHERE ID_CUSTODIA_CHEQUE = ?", (envio, usuario, lote))
db.commit()
