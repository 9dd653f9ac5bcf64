#!/usr/bin/env python3
"""Writes ../demo.sql, the demonstration data of the three schemas.

Run it again after changing the data here; demo.sql is its output and is
committed so that the session layer needs no Python. Everything is computed
the way the bank and the tax office compute it: CMC-7 check digits of the
checks' magnetic lines, CNPJ/CPF check digits, and the company logo is a real
24-bit Windows bitmap.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "demo.sql")


# --- check digits -----------------------------------------------------------

def mod10(digits):
    """Module 10 with weights 2,1,2,... from the right; products above 9 add
    their two digits. Used by the three CMC-7 check digits."""
    total = 0
    for i, ch in enumerate(reversed(digits)):
        p = int(ch) * (2 if i % 2 == 0 else 1)
        total += p // 10 + p % 10
    return str((10 - total % 10) % 10)


def cmc7(bank, agency, compe, number, kind, account):
    """The 30-digit magnetic line: 1-3 bank, 4-7 agency, 8 C2, 9-11 clearing
    code, 12-17 check number, 18 type, 19 C1, 20-29 account, 30 C3.
    C1 checks bank+agency, C2 checks clearing code+number+type, C3 the account."""
    g1 = "%03d%04d" % (bank, agency)
    g2 = "%03d%06d%d" % (compe, number, kind)
    g3 = "%010d" % account
    line = g1 + mod10(g2) + g2 + mod10(g1) + g3 + mod10(g3)
    assert len(line) == 30 and cmc7_valid(line)
    return line


def cmc7_valid(line):
    return (line[7] == mod10(line[8:18]) and line[18] == mod10(line[0:7])
            and line[29] == mod10(line[19:29]))


def mod11_tax(base, weights):
    s = sum(int(d) * w for d, w in zip(base, weights))
    r = s % 11
    return "0" if r < 2 else str(11 - r)


def cnpj(root8, branch4):
    base = "%08d%04d" % (root8, branch4)
    d1 = mod11_tax(base, [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
    d2 = mod11_tax(base + d1, [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
    return base + d1 + d2


def cnpj_alnum(base12):
    """An alphanumeric CNPJ: 12 digits or capital letters, each worth its code
    minus 48, then the same two module-11 digits as a numeric one."""
    def dv(chars, weights):
        s = sum((ord(c) - 48) * w for c, w in zip(chars, weights))
        r = s % 11
        return "0" if r < 2 else str(11 - r)
    d1 = dv(base12, [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
    d2 = dv(base12 + d1, [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2])
    return base12 + d1 + d2


def cpf(base9):
    base = "%09d" % base9
    d1 = mod11_tax(base, range(10, 1, -1))
    d2 = mod11_tax(base + d1, range(11, 1, -1))
    return base + d1 + d2


def return_line(magnetic, item, lead=""):
    """A detail line of the bank's custody return file for one check, as the
    return reader reads it: 1-3 clearing code, 4-6 bank, 7-10 agency, 11 C2,
    12-23 account (12 digits), 24 C1, 25-30 number, 31 C3, 51 type,
    132-144 item number."""
    m = magnetic
    head = m[8:11] + m[0:3] + m[3:7] + m[7] + "00" + m[19:29] + m[18] + m[11:17] + m[29]
    line = head + " " * 19 + m[17] + " " * 80 + "%013d" % item
    line = line.ljust(250)
    assert line[131:144] == "%013d" % item and line[50] == m[17]
    return lead + line


def rebuild(line):
    """The magnetic line as the return reader rebuilds it from a detail line:
    check text positions 4-6, 7-10, 11, 1-3, 25-30, 51, 24, 14-23, 31."""
    t = line[:53].strip()
    return t[3:6] + t[6:10] + t[10] + t[0:3] + t[24:30] + t[50] + t[23] + t[13:23] + t[30]


# --- the logo ---------------------------------------------------------------

def logo_bmp():
    """64 x 32, 24 bits: a purple berry with a green leaf beside a bar of the
    company's colours, on white, with a thin border."""
    w, h = 64, 32
    white, purple, dark, green, gold = ((255, 255, 255), (110, 30, 120),
                                        (60, 10, 70), (40, 150, 60), (230, 170, 20))
    px = [[white] * w for _ in range(h)]          # px[y][x], y = 0 at the top
    for y in range(h):
        for x in range(w):
            if x in (0, w - 1) or y in (0, h - 1):
                px[y][x] = dark
            dx, dy = x - 16, y - 18
            if dx * dx + dy * dy <= 81:
                px[y][x] = white if (dx + 4) ** 2 + (dy + 4) ** 2 <= 2 else purple
            lx, ly = x - 22, y - 7                 # leaf: a slanted ellipse
            if (lx + ly) ** 2 / 36.0 + (lx - ly) ** 2 / 4.0 <= 1.0:
                px[y][x] = green
            if 32 <= x <= 58 and 10 <= y <= 14:
                px[y][x] = purple
            if 32 <= x <= 58 and 18 <= y <= 21:
                px[y][x] = gold
    row_size = (w * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(h - 1, -1, -1):                # bottom-up rows, BGR
        row = bytearray()
        for r, g, b in px[y]:
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + bytes(data)


# --- SQL writing ------------------------------------------------------------

out = []


def lit(v):
    if v is None:
        return "NULL"
    if isinstance(v, bytes):
        return "X'" + v.hex().upper() + "'"
    if isinstance(v, (int, float)):
        return repr(v)
    return "'" + str(v).replace("'", "''") + "'"


def insert(table, cols, rows):
    cols = cols.split()
    for r in rows:
        assert len(r) == len(cols), (table, r)
        out.append("INSERT INTO %s (%s) VALUES (%s);" % (
            table, ", ".join(cols), ", ".join(lit(v) for v in r)))
    out.append("")


def comment(text):
    out.append("-- " + text)


# --- data -------------------------------------------------------------------

comment("Demonstration data: two companies, Brazilian banks with agencies and accounts,")
comment("payment-slip layouts, statement reconciliation, customers, post-dated checks")
comment("and custody batches. Written by tools/gen_demo.py: change the script, not this file.")
comment("Dates are ISO text, as the session layer stores DATE.")
out.append("")

E1_CNPJ = cnpj(34567812, 1)
insert("KUVRA_FIS.EMPRESA",
       "CODIGO_EMPRESA RAZAO_SOCIAL NOME_FANTASIA CNPJ INSCRICAO_ESTADUAL ENDERECO CIDADE UF CEP LOGOTIPO",
       [(1, "Comercial Açaí do Norte Ltda", "Açaí do Norte", E1_CNPJ, "153456789",
         "Av. Governador José Malcher, 1500", "Belém", "PA", "66060230", logo_bmp()),
        (2, "Distribuidora Pão de Mel São João Ltda", "Pão de Mel", cnpj(45678923, 1), "9034512877",
         "Rua Marechal Deodoro, 820", "Curitiba", "PR", "80010010", None)])

insert("KUVRA_FIS.INCONSISTENCIA_PENDENTE",
       "CODIGO_EMPRESA DATA CHAVE ESPECIE DOCUMENTO DESCRICAO_ERRO",
       [(1, "2026-12-14 00:00:00", 88120, "NOTA FISCAL ENTRADA", "NF 001234",
         "CTB_ONLINE: conta contábil do fornecedor não informada no cadastro."),
        (1, "2026-12-14 00:00:00", 88121, "DUPLICATA A PAGAR", "DP 001234/1",
         "CTB_ONLINE: período contábil 12/2026 fechado para lançamentos. " +
         "O lançamento foi recusado porque o período já passou pela apuração de resultados, " +
         "peça à contabilidade a reabertura do período ou lance a duplicata com data do período " +
         "aberto. Histórico padrão 401 sem conta de contrapartida definida para o centro de custo 12."),
        (1, "2026-12-15 00:00:00", 88140, "BAIXA DE TÍTULO", "TR 000987",
         "CTB_ONLINE: histórico bancário sem conta contábil vinculada.")])

insert("KUVRA.USUARIO_DIREITO", "USUARIO NO_INSERT NO_UPDATE NO_DELETE",
       [("CONSULTA", 1, 1, 1), ("ESTAGIARIO", 0, 0, 1)])

# Banks: code, name, web page, ISPB. Check layouts where the company prints checks.
BANKS = [
    (1, "Banco do Brasil S.A.", "www.bb.com.br", "00000000"),
    (4, "Banco do Nordeste do Brasil S.A.", "www.bnb.gov.br", "07237373"),
    (33, "Banco Santander (Brasil) S.A.", "www.santander.com.br", "90400888"),
    (41, "Banco do Estado do Rio Grande do Sul S.A.", "www.banrisul.com.br", "92702067"),
    (70, "BRB - Banco de Brasília S.A.", "www.brb.com.br", "00000208"),
    (77, "Banco Inter S.A.", "www.bancointer.com.br", "00416968"),
    (104, "Caixa Econômica Federal", "www.caixa.gov.br", "00360305"),
    (212, "Banco Original S.A.", "www.original.com.br", "92894922"),
    (237, "Banco Bradesco S.A.", "www.bradesco.com.br", "60746948"),
    (260, "Nu Pagamentos S.A.", "www.nubank.com.br", "18236120"),
    (336, "Banco C6 S.A.", "www.c6bank.com.br", "31872495"),
    (341, "Itaú Unibanco S.A.", "www.itau.com.br", "60701190"),
    (422, "Banco Safra S.A.", "www.safra.com.br", "58160789"),
    (748, "Banco Cooperativo Sicredi S.A.", "www.sicredi.com.br", "01181521"),
    (756, "Banco Cooperativo Sicoob S.A.", "www.sicoob.com.br", "02038232"),
]
LAYOUT_COLS = ("QUANTIDADE_LINHAS LARGURA IMPRESSAO_OITAVOS LINHA_VALOR LINHA_EXTENSO1 LINHA_EXTENSO2 "
               "LINHA_NOMINAL LINHA_DATA QUANTIDADE_CHEQUES COLUNA_VALOR COLUNA_VALOR_CHEQUE2 "
               "COLUNA_EXTENSO1 COLUNA_EXTENSO1_CHEQUE2 COLUNA_EXTENSO2 COLUNA_EXTENSO2_CHEQUE2 "
               "COLUNA_NOMINAL COLUNA_NOMINAL_CHEQUE2 COLUNA_DATA COLUNA_DATA_CHEQUE2 "
               "COLUNA_VALOR_CHEQUE3 COLUNA_EXTENSO1_CHEQUE3 COLUNA_EXTENSO2_CHEQUE3 "
               "COLUNA_NOMINAL_CHEQUE3 COLUNA_DATA_CHEQUE3 LINHA_ANO COLUNA_ANO COLUNA_ANO_CHEQUE2 "
               "COLUNA_ANO_CHEQUE3").split()
NEW_LAYOUT = [0] * len(LAYOUT_COLS)
# Lines, columns of the first check and offsets of the second/third check.
def layout(lines, width, qty, lv, le1, le2, ln, ld, la, cv, ce1, ce2, cn, cd, ca, step):
    v = dict(zip(LAYOUT_COLS, NEW_LAYOUT))
    v.update(QUANTIDADE_LINHAS=lines, LARGURA=width, QUANTIDADE_CHEQUES=qty, LINHA_VALOR=lv,
             LINHA_EXTENSO1=le1, LINHA_EXTENSO2=le2, LINHA_NOMINAL=ln, LINHA_DATA=ld, LINHA_ANO=la,
             COLUNA_VALOR=cv, COLUNA_EXTENSO1=ce1, COLUNA_EXTENSO2=ce2, COLUNA_NOMINAL=cn,
             COLUNA_DATA=cd, COLUNA_ANO=ca)
    if qty >= 2:
        for c in ("VALOR", "EXTENSO1", "EXTENSO2", "NOMINAL", "DATA", "ANO"):
            v["COLUNA_%s_CHEQUE2" % c] = v["COLUNA_" + c] + step
    if qty >= 3:
        for c in ("VALOR", "EXTENSO1", "EXTENSO2", "NOMINAL", "DATA", "ANO"):
            v["COLUNA_%s_CHEQUE3" % c] = v["COLUNA_" + c] + 2 * step
    return [v[c] for c in LAYOUT_COLS]

# The year sits after the longest "Cidade, dd de mês de" the city line takes.
LAYOUTS = {
    1: layout(22, 80, 1, 2, 5, 7, 9, 11, 11, 58, 14, 2, 8, 34, 66, 0),
    237: layout(22, 80, 2, 2, 5, 7, 9, 11, 11, 57, 15, 3, 9, 36, 68, 85),
    341: layout(21, 78, 3, 1, 4, 6, 8, 10, 10, 56, 13, 2, 8, 33, 65, 82),
    104: layout(22, 80, 1, 2, 5, 7, 9, 11, 11, 58, 14, 2, 8, 34, 66, 0),
    33: layout(20, 76, 1, 1, 4, 6, 8, 10, 10, 55, 12, 2, 7, 32, 64, 0),
    756: layout(22, 80, 2, 2, 5, 7, 9, 11, 11, 57, 15, 3, 9, 36, 68, 84),
}
BANK_EXTRA = {
    # code: (INCIDE_FLUXO, TAXA, ENDERECO, CIDADE, CEP, PROCEDURE_IMPRIME_BOLETO, CODIGO_EMPRESA_BANCO,
    #        DIGITO_EMPRESA_BANCO, POS_ID, TAM_ID, NUMERO_BOLETO, LOCAL_PAGAMENTO, REMESSA_PE, RETORNO_PE,
    #        LEIAUTE_PAGFOR, VERSAO_PAGFOR, DENSIDADE_PAGFOR, NUM_INICIAL, VENC (linha, coluna), DIGITO_IMPRESSORA)
    1: ("S", 1.99, "Av. Presidente Vargas, 248", "Belém", "66010000", "kuvra_fin.pkg_boleto.imprime_bb",
        2345671, "8", 26, 17, 1520, "Pagável em qualquer banco até o vencimento",
        "pkg_pagfor_bb.gera_remessa", "pkg_pagfor_bb.processa_retorno", "CNAB 240", "084", "01600", 35,
        (13, 2), "1"),
    237: ("S", 2.35, "Av. Nazaré, 710", "Belém", "66035170", "kuvra_fin.pkg_boleto.imprime_bradesco",
          4455667, "3", 26, 11, 8841, "Pagável preferencialmente na rede Bradesco",
          "pkg_pagfor_bradesco.gera_remessa", "pkg_pagfor_bradesco.processa_retorno", "CNAB 500", "050",
          "06250", 12, (13, 2), "2"),
    341: ("S", 2.10, "Rua XV de Novembro, 300", "Curitiba", "80020310", "kuvra_fin.pkg_boleto.imprime_itau",
          55012, "3", 23, 8, 402, "Até o vencimento, preferencialmente no Itaú",
          "pkg_sispag_itau.gera_remessa", "pkg_sispag_itau.processa_retorno", "CNAB 240", "081", "01600", 1,
          (12, 2), "3"),
    104: ("N", None, None, "Curitiba", None, None, None, None, None, None, None, None,
          None, None, "CNAB 240", None, None, 1, (None, None), None),
    756: ("S", None, None, "Belém", None, None, None, None, None, None, None, None,
          None, None, "CNAB 240", None, None, 1, (None, None), None),
}
bank_cols = ("CODIGO_BANCO NOME HOME_PAGE " + " ".join(LAYOUT_COLS) +
             " TAXA ENDERECO CIDADE CEP INCIDE_FLUXO PROCEDURE_IMPRIME_BOLETO DIGITO_IMPRESSORA_CHEQUE"
             " CODIGO_EMPRESA_BANCO DIGITO_EMPRESA_BANCO POS_ID_TITULO_CODIGO_BARRA TAM_ID_TITULO_CODIGO_BARRA"
             " OBSERVACAO_BOLETO BANCO_CORRESPONDENTE REMESSA_PAGAMENTO_ELETRONICO RETORNO_PAGAMENTO_ELETRONICO"
             " NUMERO_BOLETO TIPO_NUMERACAO_BOLETO LOCAL_PAGAMENTO NUMERO_DOCUMENTO_BOLETO"
             " COLUNA_VENCIMENTO LINHA_VENCIMENTO DESCRICAO_VENCIMENTO ANO_QUANTIDADE_CASAS LEIAUTE_PAGFOR"
             " CODIGO_ISPB VERSAO_LEIAUTE_ARQUIVO_PAGFOR DENSIDADE_GRAVACAO_PAGFOR NUMERO_INICIAL_REMESSA_PAGFOR")
bank_rows = []
for code, name, page, ispb in BANKS:
    x = BANK_EXTRA.get(code)
    lay = LAYOUTS.get(code, NEW_LAYOUT)
    if x is None:
        bank_rows.append([code, name, page] + lay +
                         [None, None, None, None, None, None, None, None, None, None, None, None,
                          0, None, None, None, "B", None, "T", None, None, "BOM PARA ", 4, "CNAB 240",
                          ispb, None, None, 1])
        continue
    (fluxo, taxa, end, cid, cep, proc, cemp, demp, pos, tam, numbol, local, rpe, tpe, leiaute,
     versao, dens, numini, venc, dimp) = x
    bank_rows.append([code, name, page] + lay +
                     [taxa, end, cid, cep, fluxo, proc, dimp, cemp, demp, pos, tam,
                      "Não receber após 30 dias do vencimento." if proc else None,
                      1 if code == 756 else 0, rpe, tpe, numbol, "B" if code != 341 else "C", local,
                      {1: "T", 237: "N", 341: "P"}.get(code, "T"),
                      venc[1], venc[0], "BOM PARA ", 2 if code == 341 else 4, leiaute,
                      ispb, versao, dens, numini])
insert("KUVRA_FIN.BANCO", bank_cols, bank_rows)

insert("KUVRA_FIN.AGENCIA",
       "SEQUENCIAL_AGENCIA CODIGO_BANCO CODIGO_AGENCIA DIGITO_AGENCIA NOME ENDERECO CIDADE UF",
       [(1, 237, 3391, "0", "Belém - Nazaré", "Av. Nazaré, 710", "Belém", "PA"),
        (2, 237, 123, "7", "Belém - Comércio", "Rua João Alfredo, 85", "Belém", "PA"),
        (3, 1, 1674, "8", "Belém - Presidente Vargas", "Av. Presidente Vargas, 248", "Belém", "PA"),
        (4, 341, 912, None, "Curitiba - XV de Novembro", "Rua XV de Novembro, 300", "Curitiba", "PR"),
        (5, 104, 595, "2", "Curitiba - Batel", "Av. do Batel, 1230", "Curitiba", "PR"),
        (6, 756, 3042, "1", "Sicoob Pará Norte", "Travessa Padre Eutíquio, 1200", "Belém", "PA"),
        (7, 33, 2271, None, "Curitiba - Água Verde", "Av. República Argentina, 2150", "Curitiba", "PR")])

# Bank codes by agency key, to name the banks in comments and checks below.
insert("KUVRA_FIN.CONTA_CORRENTE",
       "SEQUENCIAL_CONTA_CORRENTE SEQUENCIAL_AGENCIA CODIGO_EMPRESA NUMERO_CONTA DIGITO NOME ATIVA "
       "SEQ_CONTA_CORRESPONDENTE CODIGO_EMPRESA_CUSTODIA CODIGO_FILIAL_CUSTODIA "
       "REMESSA_CUSTODIA_CHEQUE RETORNO_CUSTODIA_CHEQUE",
       [(1, 1, 1, 45678, "9", "Bradesco Movimento", "S", None, 123456, 1,
         "ex_remessa_custodia_cheque_bradesco", "ex_retorno_custodia_cheque_bradesco"),
        (2, 2, 1, 98765, "P", "Bradesco Custódia Comércio", "S", None, 654321, 2,
         "ex_remessa_custodia_cheque_bradesco", "ex_retorno_custodia_cheque_bradesco"),
        (3, 1, 1, 11111, "0", "Bradesco Antiga (encerrada)", "N", None, None, None, None, None),
        (7, 6, 1, 72104, "5", "Sicoob Cobrança", "S", None, None, None, None, None),
        (4, 3, 1, 10203, "X", "BB Cobrança", "S", 7, None, None, None, None),
        (5, 4, 2, 55012, "3", "Itaú Movimento", "S", None, None, None, None, None),
        (6, 5, 2, 3000123, "1", "Caixa Folha de Pagamento", "S", None, None, None, None, None),
        (8, 7, 2, 13000456, "2", "Santander Aplicações", "S", None, None, None, None, None)])

for bank, seq, cob in ((237, 1, 1), (1, 4, 4), (341, 5, 5), (104, 6, None), (756, 7, 7), (33, 8, None)):
    out.append("UPDATE KUVRA_FIN.BANCO SET SEQUENCIAL_CONTA_CORRENTE = %d, SEQUENCIAL_CONTA_COBRANCA = %s "
               "WHERE CODIGO_BANCO = %d;" % (seq, lit(cob), bank))
out.append("UPDATE KUVRA_FIN.BANCO SET SEQUENCIAL_CONTA_GARANTIDA = 2 WHERE CODIGO_BANCO = 237;")
out.append("")

comment("Banco do Brasil has homologated payment slips, its account 4 issues them through")
comment("the Sicoob account 7, so both banks open with code and name locked.")
insert("KUVRA_FIN.HOMOLOGACAO_BOLETO",
       "ID_HOMOLOGACAO_BOLETO SEQUENCIAL_CONTA_CORRENTE CARTEIRA DATA_HOMOLOGACAO USUARIO OBSERVACAO",
       [(1, 4, "17", "2025-03-10 14:20:00", "MARIANA", "Carteira 17 variação 019, convênio 2345671"),
        (2, 4, "18", "2025-08-22 09:05:00", "MARIANA", "Carteira 18 sem registro")])

def barcode_types():
    """Barcode types of a few banks and their slip fields. Every field follows the
    44-digit barcode of Brazilian payment slips (bank 1-3, currency 4, general check
    digit 5, due-date factor 6-9, amount 10-19, free field 20-44, laid out by each
    bank) and its place in the 47-digit typeable line, where the free field is cut
    into the first three blocks (positions 5-9, 11-20 and 22-31, each closed by a
    check digit of its own) and the general check digit, factor and amount follow
    from position 33."""
    types = [  # (key, bank, description, default, free field: (column, description, barcode position, length))
        (1, 1, "Boleto padrão FEBRABAN", 1, [("CAMPO_LIVRE", "Campo livre", 20, 25)]),
        (2, 1, "Boleto BB convênio de 7 posições", 0,
         [("NOSSO_NUMERO", "Nosso número (convênio + sequencial)", 26, 17), ("CARTEIRA", "Carteira", 43, 2)]),
        (3, 237, "Boleto Bradesco carteira 09", 1,
         [("AGENCIA_FAVORECIDO", "Agência beneficiário", 20, 4), ("CARTEIRA", "Carteira", 24, 2),
          ("NOSSO_NUMERO", "Nosso número", 26, 11), ("CONTA_FAVORECIDO", "Conta beneficiário", 37, 7)]),
        (4, 237, "Boleto padrão FEBRABAN", 0, [("CAMPO_LIVRE", "Campo livre", 20, 25)]),
        (5, 341, "Boleto Itaú carteira 109", 1,
         [("CARTEIRA", "Carteira", 20, 3), ("NOSSO_NUMERO", "Nosso número", 23, 8),
          ("DIGITO_NOSSO_NUMERO", "DAC nosso número", 31, 1), ("AGENCIA_FAVORECIDO", "Agência", 32, 4),
          ("CONTA_FAVORECIDO", "Conta", 36, 5), ("DIGITO_CONTA_FAVORECIDO", "DAC agência/conta", 41, 1)]),
        (6, 756, "Boleto Sicoob cooperativa", 0,
         [("CARTEIRA", "Carteira", 20, 1), ("AGENCIA_FAVORECIDO", "Cooperativa", 21, 4),
          ("NOSSO_NUMERO", "Nosso número", 28, 8)]),
        (7, 104, "Boleto CAIXA SIGCB", 1,
         [("CONTA_FAVORECIDO", "Código do beneficiário", 20, 6), ("DIGITO_CONTA_FAVORECIDO", "DV do beneficiário", 26, 1),
          ("NOSSO_NUMERO", "Nosso número (1ª sequência)", 27, 3), ("CARTEIRA", "Tipo de cobrança", 30, 1),
          ("NOSSO_NUMERO", "Nosso número (2ª sequência)", 31, 3), ("NOSSO_NUMERO", "Nosso número (3ª sequência)", 35, 9),
          ("DIGITO_NOSSO_NUMERO", "DV do campo livre", 44, 1)]),
        (8, 33, "Boleto Santander carteira 101", 1,
         [("CONTA_FAVORECIDO", "Código do beneficiário", 21, 7), ("NOSSO_NUMERO", "Nosso número", 28, 13),
          ("CARTEIRA", "Carteira", 42, 3)]),
    ]
    head = [("CODIGO_BANCO_FAVORECIDO", "Banco", 1, 3), ("CODIGO_MOEDA", "Moeda", 4, 1)]
    tail = [("DIGITO_VERIFICADOR", "Dígito verificador geral", 5, 1, 33),
            ("FATOR_VENCIMENTO", "Fator de vencimento", 6, 4, 34), ("VALOR_DOCUMENTO", "Valor", 10, 10, 38)]
    blocks = ((0, 5, 5), (5, 15, 11), (15, 25, 22))   # free-field offsets [a, b) and where they start in the line

    def typeable(free):
        line = [(n, d, p, l) for n, d, p, l in head]
        for n, d, p, l in free:
            a0, b0 = p - 20, p - 20 + l
            pieces = [(max(a0, a), min(b0, b), at + max(a0, a) - a) for a, b, at in blocks if max(a0, a) < min(b0, b)]
            for k, (a, b, at) in enumerate(pieces):
                line.append((n, d if len(pieces) == 1 else "%s (%dª parte)" % (d, k + 1), at, b - a))
        line += [(n, d, lp, l) for n, d, _, l, lp in tail]
        return line

    rows, cfg, seq = [], [], 0
    for key, bank, description, default, free in types:
        rows.append((key, bank, description, default))
        barcode = [(n, d, p, l) for n, d, p, l in head] + [(n, d, p, l) for n, d, p, l, _ in tail] + free
        for kind, fields in ((0, barcode), (1, typeable(free))):
            assert sum(l for _, _, _, l in fields) <= (44 if kind == 0 else 47), key
            for order, (n, d, p, l) in enumerate(fields, 1):
                seq += 1
                # Fields made in the editor carry no bank; copied ones (types 2, 4 and 6) do.
                cfg.append((seq, key, bank if key in (2, 4, 6) else None, order, d, n, p, l, kind))
    insert("KUVRA_FIN.TIPO_CODBAR", "ID_TIPO_CODBAR CODIGO_BANCO DESCRICAO CODIGO_BARRA_PADRAO", rows)
    insert("KUVRA_FIN.CONFIG_BOLETO",
           "SEQUENCIAL_CONFIG_BOLETO ID_TIPO_CODBAR CODIGO_BANCO ORDEM DESCRICAO NOME_CAMPO POSICAO TAMANHO TIPO", cfg)
    return len(rows), seq


N_TIPO_CODBAR, N_CONFIG = barcode_types()

insert("KUVRA_FIN.ESPECIE_MOVIMENTO", "CODIGO_ESPECIE_MOVIMENTO DESCRICAO TIPO",
       [(1, "Depósito", "C"), (2, "Transferência recebida", "C"), (3, "Liquidação de cobrança", "C"),
        (4, "Resgate de aplicação", "C"), (5, "Estorno", "C"),
        (11, "Pagamento de título", "D"), (12, "Tarifa bancária", "D"), (13, "Transferência enviada", "D"),
        (14, "Cheque compensado", "D"), (15, "Impostos e IOF", "D"), (16, "Aplicação financeira", "D")])

insert("KUVRA_FIN.HISTORICO_BANCARIO", "CODIGO_HISTORICO_BANCARIO DESCRICAO CODIGO_ESPECIE_MOVIMENTO",
       [(101, "DEPÓSITO EM DINHEIRO", 1), (102, "DEPÓSITO EM CHEQUE", 1), (103, "TED RECEBIDA", 2),
        (104, "PIX RECEBIDO", 2), (105, "LIQUIDAÇÃO DE BOLETOS", 3), (106, "RESGATE DE CDB", 4),
        (107, "ESTORNO DE TARIFA", 5), (108, "CHEQUE DEVOLVIDO - ESTORNO", 5),
        (201, "PAGAMENTO DE FORNECEDOR", 11), (202, "TARIFA DE MANUTENÇÃO", 12),
        (203, "TARIFA DE COBRANÇA", 12), (204, "TED ENVIADA", 13), (205, "PIX ENVIADO", 13),
        (206, "CHEQUE COMPENSADO", 14), (207, "IOF", 15), (208, "APLICAÇÃO EM CDB", 16)])

insert("KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO",
       "ID_HISTOR_CONCILIACAO_EXTRATO CODIGO_BANCO HISTORICO_CORRESPONDENTE CODIGO_HISTORICO_BANCARIO "
       "CODIGO_HISTORICO_BANCARIO_DEB FORMA_BUSCA_HIST_BANCARIO ATUALIZA_EXTRATO",
       [(1, 237, "DEP DINHEIRO", 101, None, 0, 1),
        (2, 237, "DEP CHEQUE", 102, None, 1, 1),
        (3, 237, "TED-TRANSF ELET DISPON", 103, 204, 1, 1),
        (4, 237, "PIX", 104, 205, 1, 1),
        (5, 237, "LIQUIDACAO DE COBRANCA", 105, None, 0, 1),
        (6, 237, "TARIFA BANCARIA", None, 202, 1, 1),
        (7, 237, "CHEQUE COMPENSADO", None, 206, 1, 1),
        (8, 237, "IOF", None, 207, 0, 0),
        (9, 237, "RESGATE INVEST FACIL", 106, None, 0, 1),
        (10, 237, "APLIC INVEST FACIL", None, 208, 0, 1),
        (11, 1, "DEPOSITO ONLINE", 101, None, 0, 1),
        (12, 1, "COBRANCA", 105, 203, 1, 1),
        (13, 1, "TAR PACOTE SERVICOS", None, 202, 0, 1),
        (14, 1, "PAGAMENTO DE TITULO", None, 201, 1, 1),
        (15, 1, "ESTORNO", 107, None, 1, 0),
        (16, 341, "SISPAG FORNECEDORES", None, 201, 1, 1),
        (17, 341, "PIX RECEBIDO", 104, None, 1, 1),
        (18, 341, "DEVOLUCAO CHEQUE", 108, 206, 0, 1),
        (19, 756, "CRED PIX", 104, None, 1, 1),
        (20, 756, "TARIFA MANUTENCAO CONTA", None, 202, 0, 1)])

PRODUCTS = ["CDB pós-fixado", "Fundo DI", "Poupança", "Capital de giro", "Conta garantida",
            "Desconto de duplicatas", "Custódia de cheques", "Cobrança registrada", "Folha de pagamento",
            "LCA - Letra de Crédito do Agronegócio", "Compror", "Vendor"]
insert("KUVRA_FIN.PRODUTO_FINANCEIRO", "ID_PRODUTO_FINANCEIRO DESCRICAO",
       [(i + 1, d) for i, d in enumerate(PRODUCTS)])
links, lid = [], 0
for bank, prods in ((237, [1, 2, 4, 6, 7, 8]), (1, [1, 3, 4, 5, 8, 9]), (341, [2, 4, 8, 11]),
                    (756, [3, 4, 10]), (104, [3, 9])):
    for p in prods:
        lid += 1
        links.append((lid, p, bank))
insert("KUVRA_FIN.BANCO_PRODUTO_FINANCEIRO", "ID_BANCO_PRODUTO_FINANCEIRO ID_PRODUTO_FINANCEIRO CODIGO_BANCO",
       links)

CUSTOMERS = [
    (1, "Supermercado Ver-o-Peso Ltda", "Ver-o-Peso", "J", cnpj(12345678, 1), "Belém", "PA", 1),
    (2, "Padaria São Brás Ltda ME", "Padaria São Brás", "J", cnpj(23456789, 1), "Belém", "PA", 1),
    (3, "Mercearia Icoaraci Eireli", None, "J", cnpj(5432109, 2), "Belém", "PA", 1),
    (4, "Restaurante Sabor Tucupi Ltda", "Sabor Tucupi", "J", cnpj(31415926, 1), "Ananindeua", "PA", 1),
    (5, "Empório Curitibano Comércio de Alimentos S.A.", "Empório Curitibano", "J", cnpj(27182818, 3),
     "Curitiba", "PR", 1),
    (6, "Lanchonete Boa Vista Ltda", None, "J", cnpj(16180339, 1), "Marituba", "PA", 0),
    (7, "João Batista Conceição", None, "F", cpf(123456789), "Belém", "PA", 1),
    (8, "Maria das Graças Araújo", None, "F", cpf(987654321), "Castanhal", "PA", 1),
    (9, "Antônio Sérgio Brandão", None, "F", cpf(111222333), "Curitiba", "PR", 1),
    (10, "Luíza Helena Ribeiro", None, "F", cpf(45678901), "Belém", "PA", 1),
    # A company registered after July 2026: an alphanumeric CNPJ.
    (11, "Açaí do Guamá Distribuidora Ltda", "Açaí do Guamá", "J", cnpj_alnum("K7M2PQ9R0001"), "Belém", "PA", 1),
    # A CPF typed with its last digit wrong (batch 5 shows it).
    (12, "Raimundo Nonato Farias", None, "F", cpf(321654987)[:10] + str((int(cpf(321654987)[10]) + 1) % 10),
     "Benevides", "PA", 1),
]
insert("KUVRA_FIN.CLIENTE", "CODIGO_CLIENTE NOME NOME_FANTASIA TIPO_PESSOA CGC CIDADE UF ATIVO", CUSTOMERS)

# Post-dated checks: (key, issuer, bank, agency, clearing code, number, type, account, amount, date, due)
CHECKS = [
    (1, 1, 1, 1674, 18, 850101, 5, 12345, 1234.56, "2026-11-10", "2026-12-10"),
    (2, 1, 1, 1674, 18, 850102, 5, 12345, 1234.56, "2026-11-10", "2027-01-10"),
    (3, 2, 237, 3391, 41, 4521, 5, 7788990, 860.00, "2026-11-12", "2026-12-20"),
    (4, 7, 341, 912, 31, 300455, 5, 4433221, 350.75, "2026-11-13", "2026-12-13"),
    (5, 4, 104, 595, 21, 17, 5, 1300088812, 2500.00, "2026-11-14", "2027-01-14"),
    (6, None, 33, 2271, 18, 98, 6, 13000456, 10000.00, "2026-11-14", "2026-12-30"),
    (7, 8, 756, 3042, 600, 7201, 5, 72104, 199.90, "2026-11-15", "2026-12-15"),
    (8, 3, 237, 123, 41, 101, 5, 556677, 4780.33, "2026-11-28", "2027-01-05"),
    (9, 9, 1, 3007, 18, 777001, 5, 902211, 615.40, "2026-11-28", "2027-02-28"),
    (10, 5, 341, 4410, 31, 12, 5, 98012, 12500.00, "2026-11-29", "2027-01-29"),
    (11, None, 237, 3391, 41, 45, 7, 998877, 95.00, "2026-11-29", "2026-12-29"),
    (12, 10, 104, 595, 21, 200001, 5, 1300012345, 1200.00, "2026-12-02", "2027-01-02"),
    (13, 10, 104, 595, 21, 200002, 5, 1300012345, 1200.00, "2026-12-02", "2027-02-02"),
    (14, 10, 104, 595, 21, 200003, 5, 1300012345, 1200.00, "2026-12-02", "2027-03-02"),
    (15, 2, 237, 3391, 41, 4530, 5, 7788990, 430.00, "2026-12-05", "2027-01-05"),
    (16, 4, 748, 812, 600, 1500, 5, 33201, 2890.10, "2026-12-07", "2027-01-07"),
    (17, 7, 341, 912, 31, 300470, 5, 4433221, 702.00, "2026-12-08", "2027-01-08"),
    (18, 1, 1, 1674, 18, 850133, 5, 12345, 3120.00, "2026-12-09", "2027-01-09"),
    (19, None, 77, 1, 18, 100234, 5, 1234567, 58.20, "2026-12-10", "2026-12-28"),
    (20, 8, 756, 3042, 600, 7215, 5, 72104, 445.45, "2026-12-11", "2027-01-11"),
    (21, 3, 237, 123, 41, 118, 5, 556677, 1999.99, "2026-12-12", "2027-02-12"),
    (22, 9, 1, 3007, 18, 777019, 5, 902211, 87.65, "2026-12-14", "2027-01-14"),
    # Batch 5, with the mistakes a check before sending finds.
    (23, 11, 237, 3391, 41, 5012, 5, 4455667, 3650.00, "2026-12-09", "2027-01-20"),
    (24, 2, 237, 3391, 41, 4544, 5, 7788990, 512.30, "2026-12-09", "2027-01-25"),   # a digit mistyped
    (25, 11, 237, 3391, 41, 5012, 5, 4455667, 3650.00, "2026-12-09", "2027-01-20"),  # the same check again
    (26, 12, 104, 595, 21, 300112, 5, 1300077001, 280.00, "2026-12-09", "2027-02-09"),  # wrong CPF
    (27, 8, 756, 3042, 600, 7240, 5, 72104, 150.00, "2026-11-20", "2026-12-08"),    # due date already past
]
# Check 24's magnetic line as it was typed: the first 7 of the account became a 1.
MISTYPED = {24: (24, "1")}
magnetic = {}
rows = []
for (k, issuer, bank, ag, compe, num, kind, acc, val, d, due) in CHECKS:
    m = cmc7(bank, ag, compe, num, kind, acc)
    if k in MISTYPED:
        pos, digit = MISTYPED[k]
        m = m[:pos - 1] + digit + m[pos:]
        assert not cmc7_valid(m)
    magnetic[k] = m
    rows.append((k, 1, issuer, bank, ag, acc, num, m, val, d + " 00:00:00", due + " 00:00:00", None))
comment("Magnetic lines carry correct CMC-7 check digits (tools/gen_demo.py), but for check 24's mistyped one.")
insert("KUVRA_FIN.CHEQUE_PRE",
       "SEQUENCIAL_CHEQUE_PRE CODIGO_EMPRESA CODIGO_CLIENTE_EMITENTE CODIGO_BANCO CODIGO_AGENCIA NUMERO_CONTA "
       "NUMERO_CHEQUE CODIGO_BARRA VALOR DATA VENCIMENTO OBSERVACAO", rows)

comment("Custody batches: 'E' sent, 'P' pending.")
insert("KUVRA_FIN.CUSTODIA_CHEQUE",
       "ID_CUSTODIA_CHEQUE CODIGO_EMPRESA DATA SEQUENCIAL_CONTA_CORRENTE SITUACAO ARQUIVO DATA_ENVIO USUARIO "
       "USUARIO_ENVIO",
       [(1, 1, "2026-11-16 08:40:00", 1, "E", "CUSTODIA_20261116.txt", "2026-11-16 10:15:30", "MARIANA",
         "MARIANA"),
        (2, 1, "2026-12-01 09:00:00", 2, "E", "CUSTODIA_20261201.txt", "2026-12-01 16:42:07", "RAFAEL", "RAFAEL"),
        (3, 1, "2026-12-12 11:30:00", 1, "P", None, None, "MARIANA", None),
        (4, 1, "2026-12-15 08:10:00", 2, "P", None, None, "RAFAEL", None),
        (5, 1, "2026-12-10 17:20:00", 1, "P", None, None, "MARIANA", None)])

BATCHES = {1: [1, 3, 4, 5, 6, 7], 2: [8, 9, 10, 11], 3: [12, 13, 14, 15, 16, 17, 18], 4: [19, 20, 21, 22],
           5: [23, 24, 25, 26, 27]}
RETURNED = {1: "O", 3: "O", 4: "R", 5: "O", 6: "O", 7: "O"}   # batch 1 came back; batch 2 has not yet
items, item_of = [], {}
iid = 1000
for b in sorted(BATCHES):
    for ch in BATCHES[b]:
        iid += 1
        item_of[ch] = iid
        items.append((iid, b, ch, RETURNED.get(ch) if b == 1 else None))
insert("KUVRA_FIN.CUSTODIA_CHEQUE_ITEM",
       "ID_CUSTODIA_CHEQUE_ITEM ID_CUSTODIA_CHEQUE SEQUENCIAL_CHEQUE_PRE RETORNO", items)

insert("KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO",
       "ID_CUSTODIA_CHEQUE_RETORNO SEQUENCIAL_CONTA_CORRENTE DATA USUARIO CODIGO_EMPRESA NOME_ARQUIVO",
       [(1, 1, "2026-11-18 14:05:00", "MARIANA", 1, "C:\\Kuvra\\Custodia\\RETORNO_20261118.ret")])
ret_items, rid = [], 0
for ch in BATCHES[1]:
    if RETURNED[ch] == "O":
        rid += 1
        ret_items.append((rid, 1, item_of[ch]))
insert("KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO_ITEM",
       "ID_CUSTODIA_RETORNO_ITEM ID_CUSTODIA_CHEQUE_RETORNO ID_CUSTODIA_CHEQUE_ITEM", ret_items)

# The return reader must find every demo check again from a return line.
for k, m in magnetic.items():
    assert rebuild(return_line(m, 0)) == m, k

comment("Sequences continue after the demonstration keys.")
for name, last in (("SQ_CUSTODIA_RETORNO_ITEM", rid), ("SQ_TIPO_CODBAR", N_TIPO_CODBAR), ("SQ_CONFIG_BOLETO", N_CONFIG),
                   ("SQ_HISTOR_CONCILIACAO_EXTRATO", 20), ("SQ_BANCO_PRODUTO_FINANCEIRO", lid),
                   ("SQ_AGENCIA", 7), ("SQ_CONTA_CORRENTE", 8), ("SQ_HOMOLOGACAO_BOLETO", 2),
                   ("SQ_CHEQUE_PRE", len(CHECKS)), ("SQ_CUSTODIA_CHEQUE", 5), ("SQ_CUSTODIA_CHEQUE_ITEM", iid),
                   ("SQ_CUSTODIA_CHEQUE_RETORNO", 1)):
    out.append("UPDATE KUVRA_FIN.KDB_SEQUENCE SET LAST_NUMBER = %d WHERE SEQUENCE_NAME = '%s';" % (last, name))

def statement_history_demo():
    """More history codes and, for Caixa, Sicoob and Santander, the texts their
    statements print, mapped as a finance team maps them: PIX, transfers, fees,
    deposits and checks, some matched exactly and some by their beginning.
    Keys from 101 on, so earlier mappings keep theirs; the sequence continues
    after the highest key, whoever wrote it."""
    comment("Statement history codes: more codes and the mappings of three more banks.")
    insert("KUVRA_FIN.HISTORICO_BANCARIO", "CODIGO_HISTORICO_BANCARIO DESCRICAO CODIGO_ESPECIE_MOVIMENTO",
           [(109, "RENDIMENTO DE POUPANÇA", 4), (110, "TED DEVOLVIDA", 5), (111, "DOC RECEBIDO", 2),
            (209, "TARIFA DE PIX", 12), (210, "CHEQUE DEPOSITADO DEVOLVIDO", 14),
            (211, "PAGAMENTO DE BOLETO", 11), (212, "DOC ENVIADO", 13)])
    EXACT, BEGINS = 0, 1
    maps = {
        104: [("CRED PIX", 104, None, BEGINS, 1), ("ENVIO PIX", None, 205, BEGINS, 1),
              ("CRED TED", 103, None, BEGINS, 1), ("ENVIO TED", None, 204, BEGINS, 1),
              ("DP DINH LOT", 101, None, BEGINS, 1), ("DEP CHQ", 102, None, BEGINS, 1),
              ("CHQ COMPENS", None, 206, BEGINS, 1), ("DEV CHQ DEP", None, 210, EXACT, 1),
              ("TAR PACOTE", None, 202, EXACT, 1), ("CRED JUROS", 109, None, EXACT, 0)],
        756: [("PIX RECEBIDO - OUTRA IF", 104, None, BEGINS, 1), ("PIX EMITIDO OUTRA IF", None, 205, BEGINS, 1),
              ("TARIFA PIX", None, 209, EXACT, 1), ("LIQUIDACAO BOLETO", 105, None, BEGINS, 1),
              ("DEB.TIT.COMPE EFETIVADO", None, 211, BEGINS, 1), ("CHEQUE COMPENSADO", None, 206, EXACT, 1),
              ("DEP.DINHEIRO", 101, None, EXACT, 1), ("CESTA DE RELACIONAMENTO", None, 202, EXACT, 0)],
        33: [("PIX RECEBIDO", 104, None, BEGINS, 1), ("PIX ENVIADO", None, 205, BEGINS, 1),
             ("TED RECEBIDA", 103, None, BEGINS, 1), ("TED DEVOLVIDA", 110, 204, BEGINS, 1),
             ("DOC RECEBIDO", 111, None, BEGINS, 1), ("DOC ENVIADO", None, 212, BEGINS, 1),
             ("TARIFA MENSALIDADE PACOTE SERVICOS", None, 202, EXACT, 1), ("IOF", None, 207, EXACT, 0),
             ("PAGAMENTO DE BOLETO OUTROS BANCOS", None, 211, BEGINS, 1),
             ("DEPOSITO EM CHEQUE", 102, None, BEGINS, 1), ("CHEQUE DEVOLVIDO", 108, 210, BEGINS, 1)],
    }
    rows, key = [], 100
    for bank in (104, 756, 33):
        for text, cre, deb, how, update in maps[bank]:
            key += 1
            rows.append((key, bank, text, cre, deb, how, update))
    insert("KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO",
           "ID_HISTOR_CONCILIACAO_EXTRATO CODIGO_BANCO HISTORICO_CORRESPONDENTE CODIGO_HISTORICO_BANCARIO "
           "CODIGO_HISTORICO_BANCARIO_DEB FORMA_BUSCA_HIST_BANCARIO ATUALIZA_EXTRATO", rows)
    out.append("UPDATE KUVRA_FIN.KDB_SEQUENCE SET LAST_NUMBER = (SELECT MAX(ID_HISTOR_CONCILIACAO_EXTRATO) "
               "FROM KUVRA_FIN.HISTORICO_CONCILIACAO_EXTRATO) WHERE SEQUENCE_NAME = 'SQ_HISTOR_CONCILIACAO_EXTRATO';")


statement_history_demo()

if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else OUT
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")
