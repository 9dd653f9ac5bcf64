<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Detalhe_Extrato_Bancario</name>
    <message>
        <source>Banco Extrato Bancário</source>
        <translation>Banco Extracto Bancario</translation>
    </message>
    <message>
        <source>Forma Busca</source>
        <translation>Forma de Búsqueda</translation>
    </message>
    <message>
        <source>Texto Exato</source>
        <translation>Texto Exacto</translation>
    </message>
    <message>
        <source>Texto Iniciado Por</source>
        <translation>Texto Iniciado Por</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Histórico Bancário Crédito</source>
        <translation>Histórico Bancario Crédito</translation>
    </message>
    <message>
        <source>Histórico Bancário Débito</source>
        <translation>Histórico Bancario Débito</translation>
    </message>
    <message>
        <source>Atualiza Extrato</source>
        <translation>Actualiza Extracto</translation>
    </message>
    <message>
        <source>Pesquisa históricos bancários de crédito (F3)</source>
        <translation>Busca históricos bancarios de crédito (F3)</translation>
    </message>
    <message>
        <source>Pesquisa históricos bancários de débito (F3)</source>
        <translation>Busca históricos bancarios de débito (F3)</translation>
    </message>
    <message>
        <source>Campo descrição precisa ser preenchido.</source>
        <translation>El campo descripción debe ser llenado.</translation>
    </message>
    <message>
        <source>Histórico Bancário Inexistente.</source>
        <translation>Histórico Bancario Inexistente.</translation>
    </message>
    <message>
        <source>Histórico Bancário não é do tipo 'Crédito'.</source>
        <translation>El Histórico Bancario no es del tipo 'Crédito'.</translation>
    </message>
    <message>
        <source>Histórico Bancário não é do tipo 'Débito'.</source>
        <translation>El Histórico Bancario no es del tipo 'Débito'.</translation>
    </message>
</context>
</TS>
