<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TF_DetailGrid2</name>
    <message>
        <source>&amp;Novo</source>
        <translation>&amp;Nuevo</translation>
    </message>
    <message>
        <source>&amp;Grava</source>
        <translation>&amp;Graba</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Grava e insere um novo registro</source>
        <translation>Graba e inserta un nuevo registro</translation>
    </message>
    <message>
        <source>Grava e fecha a tela</source>
        <translation>Graba y cierra la pantalla</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Cerrar la pantalla</translation>
    </message>
    <message>
        <source>&amp;Adiciona</source>
        <translation>&amp;Agrega</translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation>&amp;Modifica</translation>
    </message>
    <message>
        <source>&amp;Exclui</source>
        <translation>&amp;Elimina</translation>
    </message>
    <message>
        <source>Deseja excluir registro?</source>
        <translation>¿Desea eliminar el registro?</translation>
    </message>
    <message>
        <source>Dados alterados. Deseja gravar o registro?</source>
        <translation>Datos modificados. ¿Desea grabar el registro?</translation>
    </message>
    <message>
        <source>Usuário sem permissão para incluir registros.</source>
        <translation>Usuario sin permiso para incluir registros.</translation>
    </message>
    <message>
        <source>Usuário sem permissão para excluir registros.</source>
        <translation>Usuario sin permiso para eliminar registros.</translation>
    </message>
</context>
<context>
    <name>TF_Erro</name>
    <message>
        <source>&quot;%1&quot; não é um número inteiro válido.</source>
        <translation>&quot;%1&quot; no es un número entero válido.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; não é um número válido.</source>
        <translation>&quot;%1&quot; no es un número válido.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; não é uma data e hora válida.</source>
        <translation>&quot;%1&quot; no es una fecha y hora válida.</translation>
    </message>
    <message>
        <source>O campo %1 aceita no máximo %2 caracteres e recebeu %3.</source>
        <translation>El campo %1 acepta como máximo %2 caracteres y recibió %3.</translation>
    </message>
    <message>
        <source>Um número informado tem mais dígitos do que o campo aceita.</source>
        <translation>Un número informado tiene más dígitos de los que acepta el campo.</translation>
    </message>
    <message>
        <source>Um valor informado não é um número válido.</source>
        <translation>Un valor informado no es un número válido.</translation>
    </message>
</context>
<context>
    <name>kui::DBEdit</name>
    <message>
        <source>Somente números, até %1 dígitos.</source>
        <translation>Solo números, hasta %1 dígitos.</translation>
    </message>
    <message>
        <source>Somente números sem sinal, até %1 dígitos.</source>
        <translation>Solo números sin signo, hasta %1 dígitos.</translation>
    </message>
</context>
<context>
    <name>kui::MessageBox</name>
    <message>
        <source>.:: Confirmação ::.</source>
        <translation>.:: Confirmación ::.</translation>
    </message>
    <message>
        <source>.:: Advertência ::.</source>
        <translation>.:: Advertencia ::.</translation>
    </message>
    <message>
        <source>.:: Informação ::.</source>
        <translation>.:: Información ::.</translation>
    </message>
    <message>
        <source>Aviso</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Erro</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Informação</source>
        <translation>Información</translation>
    </message>
    <message>
        <source>&amp;Sim</source>
        <translation>&amp;Sí</translation>
    </message>
    <message>
        <source>&amp;Não</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
</TS>
