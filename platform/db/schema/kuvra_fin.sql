-- KUVRA_FIN: finance schema (banks, accounts, payment slips, statement
-- reconciliation, check custody).
-- Runs inside the database attached as KUVRA_FIN, names carry no schema prefix.
-- Tables named KDB_* belong to the session layer and stay out of the dictionary.
--
-- Cross-schema references, not enforced (SQLite cannot enforce keys across
-- attached databases):
--   CONTA_CORRENTE.CODIGO_EMPRESA, CHEQUE_PRE.CODIGO_EMPRESA,
--   CUSTODIA_CHEQUE.CODIGO_EMPRESA, CUSTODIA_CHEQUE_RETORNO.CODIGO_EMPRESA
--   -> KUVRA_FIS.EMPRESA.CODIGO_EMPRESA.
--
-- BANCO and CONTA_CORRENTE refer to each other (the main account of a bank lives
-- in one of its own agencies): insert the bank first, then its agency and
-- account, then set the account keys of the bank.

-- Banks, with the layout of their checks, their payment-slip settings and
-- their electronic payment/collection settings. Lines and columns of the check
-- layout count in printer units. Only the first check has line columns.
CREATE TABLE BANCO (
    CODIGO_BANCO                    NUMBER(5)       PRIMARY KEY,
    NOME                            VARCHAR2(60)    NOT NULL,
    HOME_PAGE                       VARCHAR2(100),
    QUANTIDADE_LINHAS               NUMBER(4),
    LARGURA                         NUMBER(4),
    IMPRESSAO_OITAVOS               NUMBER(1)       CHECK (IMPRESSAO_OITAVOS IN (0, 1)),
    LINHA_VALOR                     NUMBER(4),
    LINHA_EXTENSO1                  NUMBER(4),
    LINHA_EXTENSO2                  NUMBER(4),
    LINHA_NOMINAL                   NUMBER(4),
    LINHA_DATA                      NUMBER(4),
    QUANTIDADE_CHEQUES              NUMBER(2),
    COLUNA_VALOR                    NUMBER(4),
    COLUNA_VALOR_CHEQUE2            NUMBER(4),
    COLUNA_EXTENSO1                 NUMBER(4),
    COLUNA_EXTENSO1_CHEQUE2         NUMBER(4),
    COLUNA_EXTENSO2                 NUMBER(4),
    COLUNA_EXTENSO2_CHEQUE2         NUMBER(4),
    COLUNA_NOMINAL                  NUMBER(4),
    COLUNA_NOMINAL_CHEQUE2          NUMBER(4),
    COLUNA_DATA                     NUMBER(4),
    COLUNA_DATA_CHEQUE2             NUMBER(4),
    COLUNA_VALOR_CHEQUE3            NUMBER(4),
    COLUNA_EXTENSO1_CHEQUE3         NUMBER(4),
    COLUNA_EXTENSO2_CHEQUE3         NUMBER(4),
    COLUNA_NOMINAL_CHEQUE3          NUMBER(4),
    COLUNA_DATA_CHEQUE3             NUMBER(4),
    LINHA_ANO                       NUMBER(4),
    COLUNA_ANO                      NUMBER(4),
    COLUNA_ANO_CHEQUE2              NUMBER(4),
    COLUNA_ANO_CHEQUE3              NUMBER(4),
    SEQUENCIAL_CONTA_CORRENTE       NUMBER(10)      REFERENCES CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE),
    TAXA                            NUMBER(9,4),
    ENDERECO                        VARCHAR2(100),
    CIDADE                          VARCHAR2(60),
    CEP                             VARCHAR2(8)     CHECK (CEP NOT GLOB '*[^0-9]*'),
    SEQUENCIAL_CONTA_GARANTIDA      NUMBER(10)      REFERENCES CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE),
    INCIDE_FLUXO                    CHAR(1)         CHECK (INCIDE_FLUXO IN ('S', 'N')),
    SEQUENCIAL_CONTA_COBRANCA       NUMBER(10)      REFERENCES CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE),
    PROCEDURE_IMPRIME_BOLETO        VARCHAR2(61),
    DIGITO_IMPRESSORA_CHEQUE        VARCHAR2(2),
    CODIGO_EMPRESA_BANCO            NUMBER(15),
    DIGITO_EMPRESA_BANCO            VARCHAR2(1),
    POS_ID_TITULO_CODIGO_BARRA      NUMBER(3),
    TAM_ID_TITULO_CODIGO_BARRA      NUMBER(3),
    OBSERVACAO_BOLETO               VARCHAR2(500),
    BANCO_CORRESPONDENTE            NUMBER(1)       DEFAULT 0 CHECK (BANCO_CORRESPONDENTE IN (0, 1)),
    REMESSA_PAGAMENTO_ELETRONICO    VARCHAR2(100),
    RETORNO_PAGAMENTO_ELETRONICO    VARCHAR2(100),
    NUMERO_BOLETO                   NUMBER(15),
    TIPO_NUMERACAO_BOLETO           CHAR(1),
    REMESSA_COBRANCA_ELETRONICA     VARCHAR2(100),
    RETORNO_COBRANCA_ELETRONICA     VARCHAR2(100),
    PREFIXO_REMESSA                 VARCHAR2(10),
    EXTENSAO_REMESSA                VARCHAR2(5),
    PREFIXO_RETORNO                 VARCHAR2(10),
    EXTENSAO_RETORNO                VARCHAR2(5),
    LOCAL_PAGAMENTO                 VARCHAR2(200),
    NUMERO_DOCUMENTO_BOLETO         CHAR(1)         CHECK (NUMERO_DOCUMENTO_BOLETO IN ('T', 'N', 'P')),
    PREFIXO_BOLETO                  VARCHAR2(10),
    COLUNA_VENCIMENTO               NUMBER(4),
    LINHA_VENCIMENTO                NUMBER(4),
    DESCRICAO_VENCIMENTO            VARCHAR2(30),
    ANO_QUANTIDADE_CASAS            NUMBER(1)       CHECK (ANO_QUANTIDADE_CASAS IN (2, 4)),
    LEIAUTE_PAGFOR                  VARCHAR2(10)    CHECK (LEIAUTE_PAGFOR IN ('CNAB 240', 'CNAB 320', 'CNAB 400', 'CNAB 500', 'CNAB 600')),
    VERSAO_LEIAUTE_ARQUIVO          VARCHAR2(3),
    VERSAO_LEIAUTE_LOTE             VARCHAR2(3),
    DENSIDADE_GRAVACAO              VARCHAR2(5),
    CODIGO_ISPB                     VARCHAR2(8)     CHECK (CODIGO_ISPB NOT GLOB '*[^0-9]*' AND LENGTH(CODIGO_ISPB) <= 8),
    VERSAO_LEIAUTE_ARQUIVO_PAGFOR   VARCHAR2(3),
    DENSIDADE_GRAVACAO_PAGFOR       VARCHAR2(5),
    NUMERO_INICIAL_REMESSA_PAGFOR   NUMBER(5)       DEFAULT 1 CHECK (NUMERO_INICIAL_REMESSA_PAGFOR >= 1)
);

-- Agencies (branches) of a bank.
CREATE TABLE AGENCIA (
    SEQUENCIAL_AGENCIA              NUMBER(10)      PRIMARY KEY,
    CODIGO_BANCO                    NUMBER(5)       NOT NULL REFERENCES BANCO (CODIGO_BANCO),
    CODIGO_AGENCIA                  NUMBER(5)       NOT NULL,
    DIGITO_AGENCIA                  VARCHAR2(1),
    NOME                            VARCHAR2(60)    NOT NULL,
    ENDERECO                        VARCHAR2(100),
    CIDADE                          VARCHAR2(60),
    UF                              CHAR(2),
    UNIQUE (CODIGO_BANCO, CODIGO_AGENCIA)
);

CREATE INDEX IX_AGENCIA_BANCO ON AGENCIA (CODIGO_BANCO);

-- Current accounts of the companies. DIGITO may be a letter. The custody
-- columns hold the custody contract and branch of the company at the bank.
-- REMESSA_/RETORNO_CUSTODIA_CHEQUE name the export the host calls for the
-- custody files of the account. SEQ_CONTA_CORRESPONDENTE is the account at a
-- correspondent bank through which the payment slips of this account are issued.
CREATE TABLE CONTA_CORRENTE (
    SEQUENCIAL_CONTA_CORRENTE       NUMBER(10)      PRIMARY KEY,
    SEQUENCIAL_AGENCIA              NUMBER(10)      NOT NULL REFERENCES AGENCIA (SEQUENCIAL_AGENCIA),
    CODIGO_EMPRESA                  NUMBER(5),
    NUMERO_CONTA                    NUMBER(13)      NOT NULL,
    DIGITO                          VARCHAR2(1),
    NOME                            VARCHAR2(60)    NOT NULL,
    ATIVA                           CHAR(1)         DEFAULT 'S' NOT NULL CHECK (ATIVA IN ('S', 'N')),
    SEQ_CONTA_CORRESPONDENTE        NUMBER(10)      REFERENCES CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE),
    CODIGO_EMPRESA_CUSTODIA         NUMBER(6),
    CODIGO_FILIAL_CUSTODIA          NUMBER(5),
    REMESSA_CUSTODIA_CHEQUE         VARCHAR2(100),
    RETORNO_CUSTODIA_CHEQUE         VARCHAR2(100),
    UNIQUE (SEQUENCIAL_AGENCIA, NUMERO_CONTA)
);

CREATE INDEX IX_CONTA_CORRENTE_AGENCIA ON CONTA_CORRENTE (SEQUENCIAL_AGENCIA);
CREATE INDEX IX_CONTA_CORRENTE_CORRESP ON CONTA_CORRENTE (SEQ_CONTA_CORRESPONDENTE);

-- Payment slips of an account homologated with the bank. While any exists,
-- code, name and correspondent flag of the bank are locked in the bank detail.
CREATE TABLE HOMOLOGACAO_BOLETO (
    ID_HOMOLOGACAO_BOLETO           NUMBER(10)      PRIMARY KEY,
    SEQUENCIAL_CONTA_CORRENTE       NUMBER(10)      NOT NULL REFERENCES CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE),
    CARTEIRA                        VARCHAR2(3),
    DATA_HOMOLOGACAO                DATE            NOT NULL,
    USUARIO                         VARCHAR2(30),
    OBSERVACAO                      VARCHAR2(200)
);

CREATE INDEX IX_HOMOLOGACAO_BOLETO_CONTA ON HOMOLOGACAO_BOLETO (SEQUENCIAL_CONTA_CORRENTE);

-- Barcode types of the payment slips of a bank. At most one default per bank.
CREATE TABLE TIPO_CODBAR (
    ID_TIPO_CODBAR                  NUMBER(10)      PRIMARY KEY,
    CODIGO_BANCO                    NUMBER(5)       NOT NULL REFERENCES BANCO (CODIGO_BANCO),
    DESCRICAO                       VARCHAR2(60)    NOT NULL,
    CODIGO_BARRA_PADRAO             NUMBER(1)       DEFAULT 0 NOT NULL CHECK (CODIGO_BARRA_PADRAO IN (0, 1))
);

CREATE INDEX IX_TIPO_CODBAR_BANCO ON TIPO_CODBAR (CODIGO_BANCO);
CREATE UNIQUE INDEX UK_TIPO_CODBAR_PADRAO ON TIPO_CODBAR (CODIGO_BANCO) WHERE CODIGO_BARRA_PADRAO = 1;

-- Fields of a barcode type: where a value lies in the barcode (TIPO 0) or in
-- the typeable line (TIPO 1), and which column of TITULO_PAGAR_MODALIDADE it
-- fills. CODIGO_BANCO is filled by copies only, the editor leaves it empty.
CREATE TABLE CONFIG_BOLETO (
    SEQUENCIAL_CONFIG_BOLETO        NUMBER(10)      PRIMARY KEY,
    ID_TIPO_CODBAR                  NUMBER(10)      NOT NULL REFERENCES TIPO_CODBAR (ID_TIPO_CODBAR),
    CODIGO_BANCO                    NUMBER(5)       REFERENCES BANCO (CODIGO_BANCO),
    ORDEM                           NUMBER(3),
    DESCRICAO                       VARCHAR2(60),
    NOME_CAMPO                      VARCHAR2(30)    NOT NULL,
    POSICAO                         NUMBER(3),
    TAMANHO                         NUMBER(3),
    TIPO                            NUMBER(1)       DEFAULT 0 NOT NULL CHECK (TIPO IN (0, 1))
);

CREATE INDEX IX_CONFIG_BOLETO_TIPO ON CONFIG_BOLETO (ID_TIPO_CODBAR, TIPO, ORDEM);
CREATE INDEX IX_CONFIG_BOLETO_BANCO ON CONFIG_BOLETO (CODIGO_BANCO);

-- The fields with the name of their kind, by which the field list groups.
CREATE VIEW V_CONFIG_BOLETO AS
SELECT C.SEQUENCIAL_CONFIG_BOLETO,
       C.ID_TIPO_CODBAR,
       C.CODIGO_BANCO,
       C.ORDEM,
       C.DESCRICAO,
       C.NOME_CAMPO,
       C.POSICAO,
       C.TAMANHO,
       C.TIPO,
       CASE C.TIPO WHEN 0 THEN 'Código Barra'
                   WHEN 1 THEN 'Linha Digitável' END AS DESCRICAO_TIPO
  FROM CONFIG_BOLETO C;

-- Payment data of a payable title read from the barcode or typeable line of
-- its slip. Its column names are what slip fields (CONFIG_BOLETO.NOME_CAMPO)
-- may name.
CREATE TABLE TITULO_PAGAR_MODALIDADE (
    ID_TITULO_PAGAR_MODALIDADE      NUMBER(10)      PRIMARY KEY,
    CODIGO_EMPRESA                  NUMBER(5),
    ID_TITULO_PAGAR                 NUMBER(10),
    ID_TIPO_CODBAR                  NUMBER(10)      REFERENCES TIPO_CODBAR (ID_TIPO_CODBAR),
    MODALIDADE_PAGAMENTO            VARCHAR2(2),
    CODIGO_BARRA                    VARCHAR2(44),
    LINHA_DIGITAVEL                 VARCHAR2(47),
    CODIGO_BANCO_FAVORECIDO         NUMBER(5),
    CODIGO_MOEDA                    NUMBER(1),
    DIGITO_VERIFICADOR              NUMBER(1),
    FATOR_VENCIMENTO                NUMBER(4),
    VALOR_DOCUMENTO                 NUMBER(15,2),
    CAMPO_LIVRE                     VARCHAR2(25),
    AGENCIA_FAVORECIDO              NUMBER(5),
    DIGITO_AGENCIA_FAVORECIDO       VARCHAR2(1),
    CONTA_FAVORECIDO                NUMBER(13),
    DIGITO_CONTA_FAVORECIDO         VARCHAR2(1),
    CARTEIRA                        VARCHAR2(3),
    NOSSO_NUMERO                    VARCHAR2(20),
    DIGITO_NOSSO_NUMERO             VARCHAR2(1),
    DATA_VENCIMENTO                 DATE,
    VALOR_DESCONTO                  NUMBER(15,2),
    VALOR_ACRESCIMO                 NUMBER(15,2)
);

CREATE INDEX IX_TITULO_PAGAR_MOD_TIPO ON TITULO_PAGAR_MODALIDADE (ID_TIPO_CODBAR);

-- Kinds of bank movement, TIPO 'C' credit, 'D' debit.
CREATE TABLE ESPECIE_MOVIMENTO (
    CODIGO_ESPECIE_MOVIMENTO        NUMBER(3)       PRIMARY KEY,
    DESCRICAO                       VARCHAR2(60)    NOT NULL,
    TIPO                            CHAR(1)         NOT NULL CHECK (TIPO IN ('C', 'D'))
);

-- Bank-history codes of the suite, credit or debit by their movement kind.
CREATE TABLE HISTORICO_BANCARIO (
    CODIGO_HISTORICO_BANCARIO       NUMBER(5)       PRIMARY KEY,
    DESCRICAO                       VARCHAR2(60)    NOT NULL,
    CODIGO_ESPECIE_MOVIMENTO        NUMBER(3)       NOT NULL REFERENCES ESPECIE_MOVIMENTO (CODIGO_ESPECIE_MOVIMENTO)
);

CREATE INDEX IX_HISTORICO_BANCARIO_ESPECIE ON HISTORICO_BANCARIO (CODIGO_ESPECIE_MOVIMENTO);

-- Statement texts of a bank mapped to credit and debit history codes.
-- FORMA_BUSCA_HIST_BANCARIO 0: exact text, 1: text begins with.
CREATE TABLE HISTORICO_CONCILIACAO_EXTRATO (
    ID_HISTOR_CONCILIACAO_EXTRATO   NUMBER(10)      PRIMARY KEY,
    CODIGO_BANCO                    NUMBER(5)       NOT NULL REFERENCES BANCO (CODIGO_BANCO),
    HISTORICO_CORRESPONDENTE        VARCHAR2(100)   NOT NULL,
    CODIGO_HISTORICO_BANCARIO       NUMBER(5)       REFERENCES HISTORICO_BANCARIO (CODIGO_HISTORICO_BANCARIO),
    CODIGO_HISTORICO_BANCARIO_DEB   NUMBER(5)       REFERENCES HISTORICO_BANCARIO (CODIGO_HISTORICO_BANCARIO),
    FORMA_BUSCA_HIST_BANCARIO       NUMBER(1)       DEFAULT 0 NOT NULL CHECK (FORMA_BUSCA_HIST_BANCARIO IN (0, 1)),
    ATUALIZA_EXTRATO                NUMBER(1)       DEFAULT 1 NOT NULL CHECK (ATUALIZA_EXTRATO IN (0, 1))
);

CREATE INDEX IX_HIST_CONC_EXTRATO_BANCO ON HISTORICO_CONCILIACAO_EXTRATO (CODIGO_BANCO);
CREATE INDEX IX_HIST_CONC_EXTRATO_CRE ON HISTORICO_CONCILIACAO_EXTRATO (CODIGO_HISTORICO_BANCARIO);
CREATE INDEX IX_HIST_CONC_EXTRATO_DEB ON HISTORICO_CONCILIACAO_EXTRATO (CODIGO_HISTORICO_BANCARIO_DEB);

-- Financial products (investments, loans, services) a bank may offer.
CREATE TABLE PRODUTO_FINANCEIRO (
    ID_PRODUTO_FINANCEIRO           NUMBER(10)      PRIMARY KEY,
    DESCRICAO                       VARCHAR2(60)    NOT NULL
);

-- Which bank offers which financial product.
CREATE TABLE BANCO_PRODUTO_FINANCEIRO (
    ID_BANCO_PRODUTO_FINANCEIRO     NUMBER(10)      PRIMARY KEY,
    ID_PRODUTO_FINANCEIRO           NUMBER(10)      NOT NULL REFERENCES PRODUTO_FINANCEIRO (ID_PRODUTO_FINANCEIRO),
    CODIGO_BANCO                    NUMBER(5)       NOT NULL REFERENCES BANCO (CODIGO_BANCO),
    UNIQUE (CODIGO_BANCO, ID_PRODUTO_FINANCEIRO)
);

CREATE INDEX IX_BANCO_PRODUTO_FIN_PRODUTO ON BANCO_PRODUTO_FINANCEIRO (ID_PRODUTO_FINANCEIRO);

-- Customers. TIPO_PESSOA 'J' company (CGC = CNPJ, 14 digits), 'F' person
-- (CGC = CPF, 11 digits), the tax number is kept without punctuation; a
-- later step lets in alphanumeric CNPJs (migrations/2_kuvra_fin.sql).
CREATE TABLE CLIENTE (
    CODIGO_CLIENTE                  NUMBER(10)      PRIMARY KEY,
    NOME                            VARCHAR2(100)   NOT NULL,
    NOME_FANTASIA                   VARCHAR2(60),
    TIPO_PESSOA                     CHAR(1)         NOT NULL,
    CGC                             VARCHAR2(14)    CHECK (CGC NOT GLOB '*[^0-9]*'),
    CIDADE                          VARCHAR2(60),
    UF                              CHAR(2),
    ATIVO                           NUMBER(1)       DEFAULT 1 NOT NULL CHECK (ATIVO IN (0, 1))
);

CREATE INDEX IX_CLIENTE_CGC ON CLIENTE (CGC);

-- Post-dated checks received from customers. CODIGO_BARRA is the checks
-- 30-digit magnetic line (CMC-7): 1-3 bank, 4-7 agency, 8 C2, 9-11 clearing
-- code, 12-17 check number, 18 type, 19 C1, 20-29 account, 30 C3. It is not
-- unique: a check may be registered twice.
CREATE TABLE CHEQUE_PRE (
    SEQUENCIAL_CHEQUE_PRE           NUMBER(10)      PRIMARY KEY,
    CODIGO_EMPRESA                  NUMBER(5)       NOT NULL,
    CODIGO_CLIENTE_EMITENTE         NUMBER(10)      REFERENCES CLIENTE (CODIGO_CLIENTE),
    CODIGO_BANCO                    NUMBER(3),
    CODIGO_AGENCIA                  NUMBER(5),
    NUMERO_CONTA                    NUMBER(12),
    NUMERO_CHEQUE                   NUMBER(6),
    CODIGO_BARRA                    VARCHAR2(30),
    VALOR                           NUMBER(15,2)    NOT NULL CHECK (VALOR > 0),
    DATA                            DATE            NOT NULL,
    VENCIMENTO                      DATE            NOT NULL,
    OBSERVACAO                      VARCHAR2(200)
);

CREATE INDEX IX_CHEQUE_PRE_CODIGO_BARRA ON CHEQUE_PRE (CODIGO_BARRA);
CREATE INDEX IX_CHEQUE_PRE_EMITENTE ON CHEQUE_PRE (CODIGO_CLIENTE_EMITENTE);

-- Batches of post-dated checks handed to the bank for custody.
-- SITUACAO 'P' pending, 'E' sent (file written and recorded).
CREATE TABLE CUSTODIA_CHEQUE (
    ID_CUSTODIA_CHEQUE              NUMBER(10)      PRIMARY KEY,
    CODIGO_EMPRESA                  NUMBER(5)       NOT NULL,
    DATA                            DATE            NOT NULL,
    SEQUENCIAL_CONTA_CORRENTE       NUMBER(10)      NOT NULL REFERENCES CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE),
    SITUACAO                        CHAR(1)         DEFAULT 'P' NOT NULL CHECK (SITUACAO IN ('P', 'E')),
    ARQUIVO                         VARCHAR2(255),
    DATA_ENVIO                      DATE,
    USUARIO                         VARCHAR2(30),
    USUARIO_ENVIO                   VARCHAR2(30)
);

CREATE INDEX IX_CUSTODIA_CHEQUE_SITUACAO ON CUSTODIA_CHEQUE (SITUACAO);
CREATE INDEX IX_CUSTODIA_CHEQUE_CONTA ON CUSTODIA_CHEQUE (SEQUENCIAL_CONTA_CORRENTE);

-- The checks of a custody batch. RETORNO: 'O' accepted, 'R' rejected by the
-- bank, empty while no return was processed.
CREATE TABLE CUSTODIA_CHEQUE_ITEM (
    ID_CUSTODIA_CHEQUE_ITEM         NUMBER(13)      PRIMARY KEY,
    ID_CUSTODIA_CHEQUE              NUMBER(10)      NOT NULL REFERENCES CUSTODIA_CHEQUE (ID_CUSTODIA_CHEQUE),
    SEQUENCIAL_CHEQUE_PRE           NUMBER(10)      NOT NULL REFERENCES CHEQUE_PRE (SEQUENCIAL_CHEQUE_PRE),
    RETORNO                         CHAR(1)         CHECK (RETORNO IN ('O', 'R')),
    UNIQUE (ID_CUSTODIA_CHEQUE, SEQUENCIAL_CHEQUE_PRE)
);

CREATE INDEX IX_CUSTODIA_CHEQUE_ITEM_CHEQUE ON CUSTODIA_CHEQUE_ITEM (SEQUENCIAL_CHEQUE_PRE);

-- Imported custody return files of an account.
CREATE TABLE CUSTODIA_CHEQUE_RETORNO (
    ID_CUSTODIA_CHEQUE_RETORNO      NUMBER(10)      PRIMARY KEY,
    SEQUENCIAL_CONTA_CORRENTE       NUMBER(10)      NOT NULL REFERENCES CONTA_CORRENTE (SEQUENCIAL_CONTA_CORRENTE),
    DATA                            DATE            NOT NULL,
    USUARIO                         VARCHAR2(30),
    CODIGO_EMPRESA                  NUMBER(5)       NOT NULL,
    NOME_ARQUIVO                    VARCHAR2(255)
);

CREATE INDEX IX_CUSTODIA_RETORNO_CONTA ON CUSTODIA_CHEQUE_RETORNO (SEQUENCIAL_CONTA_CORRENTE);

-- The checks a return file reports as taken into custody.
CREATE TABLE CUSTODIA_CHEQUE_RETORNO_ITEM (
    ID_CUSTODIA_RETORNO_ITEM        NUMBER(10)      PRIMARY KEY,
    ID_CUSTODIA_CHEQUE_RETORNO      NUMBER(10)      NOT NULL REFERENCES CUSTODIA_CHEQUE_RETORNO (ID_CUSTODIA_CHEQUE_RETORNO),
    ID_CUSTODIA_CHEQUE_ITEM         NUMBER(13)      NOT NULL REFERENCES CUSTODIA_CHEQUE_ITEM (ID_CUSTODIA_CHEQUE_ITEM)
);

CREATE INDEX IX_CUSTODIA_RET_ITEM_RETORNO ON CUSTODIA_CHEQUE_RETORNO_ITEM (ID_CUSTODIA_CHEQUE_RETORNO);
CREATE INDEX IX_CUSTODIA_RET_ITEM_ITEM ON CUSTODIA_CHEQUE_RETORNO_ITEM (ID_CUSTODIA_CHEQUE_ITEM);

-- Sequences of this schema. LAST_NUMBER is the last value handed out, the
-- next one is LAST_NUMBER + INCREMENT_BY.
CREATE TABLE KDB_SEQUENCE (
    SEQUENCE_NAME                   VARCHAR2(30)    PRIMARY KEY,
    LAST_NUMBER                     NUMBER          NOT NULL DEFAULT 0,
    INCREMENT_BY                    NUMBER          NOT NULL DEFAULT 1
);

INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CUSTODIA_RETORNO_ITEM');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_TIPO_CODBAR');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CONFIG_BOLETO');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_HISTOR_CONCILIACAO_EXTRATO');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_BANCO_PRODUTO_FINANCEIRO');
-- Keys handed out by the windows of the host (agencies, accounts, checks, custody).
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_AGENCIA');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CONTA_CORRENTE');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_HOMOLOGACAO_BOLETO');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CHEQUE_PRE');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CUSTODIA_CHEQUE');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CUSTODIA_CHEQUE_ITEM');
INSERT INTO KDB_SEQUENCE (SEQUENCE_NAME) VALUES ('SQ_CUSTODIA_CHEQUE_RETORNO');
