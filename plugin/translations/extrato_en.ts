<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Detalhe_Extrato_Bancario</name>
    <message>
        <source>Banco Extrato Bancário</source>
        <translation>Bank Statement</translation>
    </message>
    <message>
        <source>Forma Busca</source>
        <translation>Match By</translation>
    </message>
    <message>
        <source>Texto Exato</source>
        <translation>Exact Text</translation>
    </message>
    <message>
        <source>Texto Iniciado Por</source>
        <translation>Text Starting With</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Histórico Bancário Crédito</source>
        <translation>Credit Bank History</translation>
    </message>
    <message>
        <source>Histórico Bancário Débito</source>
        <translation>Debit Bank History</translation>
    </message>
    <message>
        <source>Atualiza Extrato</source>
        <translation>Update Statement</translation>
    </message>
    <message>
        <source>Pesquisa históricos bancários de crédito (F3)</source>
        <translation>Search credit bank histories (F3)</translation>
    </message>
    <message>
        <source>Pesquisa históricos bancários de débito (F3)</source>
        <translation>Search debit bank histories (F3)</translation>
    </message>
    <message>
        <source>Campo descrição precisa ser preenchido.</source>
        <translation>The description field must be filled in.</translation>
    </message>
    <message>
        <source>Histórico Bancário Inexistente.</source>
        <translation>Bank history does not exist.</translation>
    </message>
    <message>
        <source>Histórico Bancário não é do tipo 'Crédito'.</source>
        <translation>Bank history is not of type 'Credit'.</translation>
    </message>
    <message>
        <source>Histórico Bancário não é do tipo 'Débito'.</source>
        <translation>Bank history is not of type 'Debit'.</translation>
    </message>
</context>
</TS>
