<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TF_DetailGrid2</name>
    <message>
        <source>&amp;Novo</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>&amp;Grava</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Grava e insere um novo registro</source>
        <translation>Saves and inserts a new record</translation>
    </message>
    <message>
        <source>Grava e fecha a tela</source>
        <translation>Saves and closes the window</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Closes the window</translation>
    </message>
    <message>
        <source>&amp;Adiciona</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation>&amp;Modify</translation>
    </message>
    <message>
        <source>&amp;Exclui</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Deseja excluir registro?</source>
        <translation>Do you want to delete the record?</translation>
    </message>
    <message>
        <source>Dados alterados. Deseja gravar o registro?</source>
        <translation>Data changed. Do you want to save the record?</translation>
    </message>
    <message>
        <source>Usuário sem permissão para incluir registros.</source>
        <translation>User not allowed to insert records.</translation>
    </message>
    <message>
        <source>Usuário sem permissão para excluir registros.</source>
        <translation>User not allowed to delete records.</translation>
    </message>
</context>
<context>
    <name>TF_Erro</name>
    <message>
        <source>&quot;%1&quot; não é um número inteiro válido.</source>
        <translation>&quot;%1&quot; is not a valid whole number.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; não é um número válido.</source>
        <translation>&quot;%1&quot; is not a valid number.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; não é uma data e hora válida.</source>
        <translation>&quot;%1&quot; is not a valid date and time.</translation>
    </message>
    <message>
        <source>O campo %1 aceita no máximo %2 caracteres e recebeu %3.</source>
        <translation>The field %1 takes at most %2 characters and received %3.</translation>
    </message>
    <message>
        <source>Um número informado tem mais dígitos do que o campo aceita.</source>
        <translation>A number entered has more digits than the field takes.</translation>
    </message>
    <message>
        <source>Um valor informado não é um número válido.</source>
        <translation>A value entered is not a valid number.</translation>
    </message>
</context>
<context>
    <name>kui::DBEdit</name>
    <message>
        <source>Somente números, até %1 dígitos.</source>
        <translation>Numbers only, up to %1 digits.</translation>
    </message>
    <message>
        <source>Somente números sem sinal, até %1 dígitos.</source>
        <translation>Unsigned numbers only, up to %1 digits.</translation>
    </message>
</context>
<context>
    <name>kui::MessageBox</name>
    <message>
        <source>.:: Confirmação ::.</source>
        <translation>.:: Confirmation ::.</translation>
    </message>
    <message>
        <source>.:: Advertência ::.</source>
        <translation>.:: Warning ::.</translation>
    </message>
    <message>
        <source>.:: Informação ::.</source>
        <translation>.:: Information ::.</translation>
    </message>
    <message>
        <source>Aviso</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Informação</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>&amp;Sim</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Não</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
