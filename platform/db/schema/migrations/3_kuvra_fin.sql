-- The list screens order by name and the lookups search names by their beginning:
-- an index on each name they show.
CREATE INDEX IX_CLIENTE_NOME ON CLIENTE (NOME);
CREATE INDEX IX_BANCO_NOME ON BANCO (NOME);
CREATE INDEX IX_AGENCIA_NOME ON AGENCIA (NOME);
