<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Extrato_Teste</name>
    <message>
        <source>Conciliada</source>
        <translation>Matched</translation>
    </message>
    <message>
        <source>Sem mapeamento</source>
        <translation>No mapping</translation>
    </message>
    <message>
        <source>Ambígua</source>
        <translation>Ambiguous</translation>
    </message>
    <message>
        <source>Sem código de crédito</source>
        <translation>No credit code</translation>
    </message>
    <message>
        <source>Sem código de débito</source>
        <translation>No debit code</translation>
    </message>
    <message>
        <source>Texto Iniciado Por</source>
        <translation>Text Starting With</translation>
    </message>
    <message>
        <source>Texto Exato</source>
        <translation>Exact Text</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Valor</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>C/D</source>
        <translation>C/D</translation>
    </message>
    <message>
        <source>Histórico do Extrato</source>
        <translation>Statement Text</translation>
    </message>
    <message>
        <source>Situação</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Mapeamento</source>
        <translation>Mapping</translation>
    </message>
    <message>
        <source>Hist. Bancário</source>
        <translation>Bank History</translation>
    </message>
    <message>
        <source>Testar Extrato - Banco %1</source>
        <translation>Test Statement - Bank %1</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Abrir...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>Abre um extrato do banco em OFX</source>
        <translation>Opens a bank statement in OFX</translation>
    </message>
    <message>
        <source>Adicionar &amp;Mapeamento</source>
        <translation>Add &amp;Mapping</translation>
    </message>
    <message>
        <source>Cria um mapeamento com o texto da linha sem mapeamento</source>
        <translation>Creates a mapping with the text of the unmatched line</translation>
    </message>
    <message>
        <source>Nenhum extrato aberto. Use "Abrir..." para escolher um arquivo OFX.</source>
        <translation>No statement open. Use "Open..." to choose an OFX file.</translation>
    </message>
    <message>
        <source>Extrato: %1 (OFX %2)</source>
        <translation>Statement: %1 (OFX %2)</translation>
    </message>
    <message>
        <source>%1 linha(s): %2 conciliada(s), %3 sem mapeamento, %4 ambígua(s), %5 sem código do lado</source>
        <translation>%1 line(s): %2 matched, %3 without mapping, %4 ambiguous, %5 without a code for their side</translation>
    </message>
    <message>
        <source>Abrir extrato</source>
        <translation>Open statement</translation>
    </message>
    <message>
        <source>Extratos OFX (*.ofx *.OFX);;Todos os arquivos (*)</source>
        <translation>OFX statements (*.ofx *.OFX);;All files (*)</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Closes the window</translation>
    </message>
</context>
</TS>
