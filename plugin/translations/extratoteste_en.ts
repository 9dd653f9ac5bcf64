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
        <source>Abrir extrato</source>
        <translation>Open statement</translation>
    </message>
    <message>
        <source>Extratos OFX (*.ofx *.OFX);;Todos os arquivos (*)</source>
        <translation>OFX statements (*.ofx *.OFX);;All files (*)</translation>
    </message>
    <message>
        <source>Conta</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>cartão %1</source>
        <translation>card %1</translation>
    </message>
    <message>
        <source>%1 de %2 lançamentos lidos: %3 conciliada(s), %4 sem mapeamento, %5 ambígua(s), %6 sem código do lado</source>
        <translation>%1 of %2 entries read: %3 matched, %4 without mapping, %5 ambiguous, %6 without a code for their side</translation>
    </message>
    <message>
        <source>Lendo o extrato...</source>
        <translation>Reading the statement...</translation>
    </message>
    <message>
        <source>&amp;Cancelar</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>Testar Extrato</source>
        <translation>Test Statement</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Closes the window</translation>
    </message>
</context>
</TS>
