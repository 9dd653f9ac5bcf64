-- KUVRA_FIS: fiscal schema (companies, accounting inconsistencies).
-- Runs inside the database attached as KUVRA_FIS, names carry no schema prefix.
-- Tables named KDB_* belong to the session layer and stay out of the dictionary.
--
-- Referenced from other schemas without an enforced foreign key (SQLite
-- cannot enforce keys across attached databases):
--   KUVRA_FIN.CONTA_CORRENTE.CODIGO_EMPRESA, KUVRA_FIN.CUSTODIA_CHEQUE.CODIGO_EMPRESA,
--   KUVRA_FIN.CUSTODIA_CHEQUE_RETORNO.CODIGO_EMPRESA, KUVRA_FIN.CHEQUE_PRE.CODIGO_EMPRESA
--   -> EMPRESA.CODIGO_EMPRESA.

-- Companies of the suite, LOGOTIPO holds a Windows bitmap (BMP file image).
CREATE TABLE EMPRESA (
    CODIGO_EMPRESA          NUMBER(5)       PRIMARY KEY,
    RAZAO_SOCIAL            VARCHAR2(100)   NOT NULL,
    NOME_FANTASIA           VARCHAR2(60),
    CNPJ                    VARCHAR2(14)    CHECK (CNPJ NOT GLOB '*[^0-9]*'),
    INSCRICAO_ESTADUAL      VARCHAR2(20),
    ENDERECO                VARCHAR2(100),
    CIDADE                  VARCHAR2(60),
    UF                      CHAR(2),
    CEP                     VARCHAR2(8)     CHECK (CEP NOT GLOB '*[^0-9]*'),
    LOGOTIPO                BLOB
);

-- Inconsistencies found by the on-line accounting for the failed operation.
-- Filled by PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia, emptied after
-- the report was shown. No key: a run may report the same document twice.
CREATE TABLE INCONSISTENCIA_CONTABILIZACAO (
    CODIGO_EMPRESA          NUMBER(5),
    DATA                    DATE,
    CHAVE                   NUMBER(15),
    ESPECIE                 VARCHAR2(60),
    DOCUMENTO               VARCHAR2(60),
    DESCRICAO_ERRO          VARCHAR2(4000)
);

-- Staging of accounting failures (tests and demonstration): what
-- grava_inconsistencia copies into INCONSISTENCIA_CONTABILIZACAO.
CREATE TABLE INCONSISTENCIA_PENDENTE (
    CODIGO_EMPRESA          NUMBER(5),
    DATA                    DATE,
    CHAVE                   NUMBER(15),
    ESPECIE                 VARCHAR2(60),
    DOCUMENTO               VARCHAR2(60),
    DESCRICAO_ERRO          VARCHAR2(4000)
);

-- Sequences of this schema (none today). LAST_NUMBER is the last value
-- handed out, the next one is LAST_NUMBER + INCREMENT_BY.
CREATE TABLE KDB_SEQUENCE (
    SEQUENCE_NAME           VARCHAR2(30)    PRIMARY KEY,
    LAST_NUMBER             NUMBER          NOT NULL DEFAULT 0,
    INCREMENT_BY            NUMBER          NOT NULL DEFAULT 1
);
