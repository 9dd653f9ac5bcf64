<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Detalhe</name>
    <message>
        <source>Detalhes do Banco</source>
        <translation>Bank Details</translation>
    </message>
    <message>
        <source>Banco</source>
        <translation>Bank</translation>
    </message>
    <message>
        <source>Nome</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Página Web</source>
        <translation>Web Page</translation>
    </message>
    <message>
        <source>Banco Correspondente</source>
        <translation>Correspondent Bank</translation>
    </message>
    <message>
        <source>Pagamento Eletrônico</source>
        <translation>Electronic Payment</translation>
    </message>
    <message>
        <source>Cheque</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>Tipos de Códigos de Barra</source>
        <translation>Barcode Types</translation>
    </message>
    <message>
        <source>Extrato Bancário</source>
        <translation>Bank Statement</translation>
    </message>
    <message>
        <source>Produtos Financeiros</source>
        <translation>Financial Products</translation>
    </message>
    <message>
        <source>Gera Remessa</source>
        <translation>Remittance Routine</translation>
    </message>
    <message>
        <source>Processa Retorno</source>
        <translation>Return Routine</translation>
    </message>
    <message>
        <source>Leiaute</source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>Codigo ISPB</source>
        <translation>ISPB Code</translation>
    </message>
    <message>
        <source>Versão Layout Arquivo</source>
        <translation>File Layout Version</translation>
    </message>
    <message>
        <source>Densidade Gravação Remessa</source>
        <translation>Remittance Recording Density</translation>
    </message>
    <message>
        <source>Número Inícial Remessa</source>
        <translation>First Remittance Number</translation>
    </message>
    <message>
        <source>Quantidade Cheques</source>
        <translation>Checks per Sheet</translation>
    </message>
    <message>
        <source>Quantidade Linhas</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>Largura</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>Digito Impressora</source>
        <translation>Printer Digit</translation>
    </message>
    <message>
        <source>&amp;R$ 1.234,78</source>
        <translation>&amp;R$ 1,234.78</translation>
    </message>
    <message>
        <source>(&amp;Hum mil, Duzentos e trinta e quatro reais e Setenta e </source>
        <translation>(&amp;One thousand two hundred thirty-four reais and seventy-</translation>
    </message>
    <message>
        <source>&amp;Oito Centavos)</source>
        <translation>&amp;Eight Centavos)</translation>
    </message>
    <message>
        <source>No&amp;me da Empresa</source>
        <translation>Co&amp;mpany Name</translation>
    </message>
    <message>
        <source>C&amp;idade, Dia de Mês </source>
        <translation>C&amp;ity, Day of Month </translation>
    </message>
    <message>
        <source>&amp;Ano</source>
        <translation>&amp;Year</translation>
    </message>
    <message>
        <source>&amp;Vencimento</source>
        <translation>&amp;Due Date</translation>
    </message>
    <message>
        <source>Pague por este cheque</source>
        <translation>Pay against this check</translation>
    </message>
    <message>
        <source>Nominal a</source>
        <translation>Pay to the order of</translation>
    </message>
    <message>
        <source>Assinatura</source>
        <translation>Signature</translation>
    </message>
    <message>
        <source>Adiciona</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Modifica</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Exclui</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>&amp;Copia</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>Cópia</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>&amp;Adiciona</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation>&amp;Change</translation>
    </message>
    <message>
        <source>&amp;Exclui</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>Código de Barra Padrão</source>
        <translation>Default Barcode</translation>
    </message>
    <message>
        <source>Código</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Descrição Extrato</source>
        <translation>Statement Text</translation>
    </message>
    <message>
        <source>Histórico Crédito</source>
        <translation>Credit History</translation>
    </message>
    <message>
        <source>Histórico Débito</source>
        <translation>Debit History</translation>
    </message>
    <message>
        <source>Forma Busca</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>Atualiza Extrato</source>
        <translation>Update Statement</translation>
    </message>
    <message>
        <source>O Código ISPB aceita somente dígitos (até 8).</source>
        <translation>The ISPB code takes digits only (up to 8).</translation>
    </message>
    <message>
        <source>Não há produto financeiro para excluir.</source>
        <translation>There is no financial product to delete.</translation>
    </message>
    <message>
        <source>Deseja excluir o registro ?</source>
        <translation>Delete the record?</translation>
    </message>
    <message>
        <source>&amp;Testar Extrato</source>
        <translation>&amp;Test Statement</translation>
    </message>
    <message>
        <source>Confere um extrato OFX do banco com estes mapeamentos</source>
        <translation>Checks an OFX statement of the bank against these mappings</translation>
    </message>
    <message>
        <source>Visuali&amp;zar</source>
        <translation>Previe&amp;w</translation>
    </message>
    <message>
        <source>Desenha o cheque na grade da impressora, com os conflitos, e imprime um teste</source>
        <translation>Draws the check on the printer's grid, with its clashes, and prints a test</translation>
    </message>
    <message>
        <source>Código e nome não podem ser alterados: há boletos homologados para contas deste banco.</source>
        <translation>Code and name cannot be changed: there are approved bank slips for accounts of this bank.</translation>
    </message>
    <message>
        <source>Descrição Crédito</source>
        <translation>Credit Description</translation>
    </message>
    <message>
        <source>Descrição Débito</source>
        <translation>Debit Description</translation>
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
        <source>Sim</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Não</source>
        <translation>No</translation>
    </message>
    <message>
        <source>L %1 C %2</source>
        <translation>Ln %1 Col %2</translation>
    </message>
</context>
<context>
    <name>TDetalheBancoCheque</name>
    <message>
        <source>Detalhes do Valor...</source>
        <translation>Amount Details...</translation>
    </message>
    <message>
        <source>Detalhes do Extenso 1...</source>
        <translation>Amount in Words 1 Details...</translation>
    </message>
    <message>
        <source>Detalhes do Extenso 2...</source>
        <translation>Amount in Words 2 Details...</translation>
    </message>
    <message>
        <source>Detalhes do Nominal...</source>
        <translation>Payee Details...</translation>
    </message>
    <message>
        <source>Detalhes da Cidade e Data...</source>
        <translation>City and Date Details...</translation>
    </message>
    <message>
        <source>Detalhes do Ano...</source>
        <translation>Year Details...</translation>
    </message>
    <message>
        <source>Detalhes Vencimento</source>
        <translation>Due Date Details</translation>
    </message>
    <message>
        <source>Linha</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>Coluna</source>
        <translation>Column</translation>
    </message>
    <message>
        <source>Qtd. Caracteres</source>
        <translation>Digits</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>Somente números de 0 a 9999.</source>
        <translation>Numbers from 0 to 9999 only.</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Closes the window</translation>
    </message>
    <message>
        <source>4 - AAAA</source>
        <translation>4 - YYYY</translation>
    </message>
    <message>
        <source>2 - AA</source>
        <translation>2 - YY</translation>
    </message>
</context>
<context>
    <name>TF_Banco</name>
    <message>
        <source>agência</source>
        <translation>branch</translation>
    </message>
    <message>
        <source>agências</source>
        <translation>branches</translation>
    </message>
    <message>
        <source>conta corrente</source>
        <translation>checking account</translation>
    </message>
    <message>
        <source>contas correntes</source>
        <translation>checking accounts</translation>
    </message>
    <message>
        <source>tipo de código de barras de boleto</source>
        <translation>bank slip barcode type</translation>
    </message>
    <message>
        <source>tipos de código de barras de boleto</source>
        <translation>bank slip barcode types</translation>
    </message>
    <message>
        <source>campo de boleto</source>
        <translation>bank slip field</translation>
    </message>
    <message>
        <source>campos de boleto</source>
        <translation>bank slip fields</translation>
    </message>
    <message>
        <source>mapeamento de extrato</source>
        <translation>statement mapping</translation>
    </message>
    <message>
        <source>mapeamentos de extrato</source>
        <translation>statement mappings</translation>
    </message>
    <message>
        <source>produto financeiro</source>
        <translation>financial product</translation>
    </message>
    <message>
        <source>produtos financeiros</source>
        <translation>financial products</translation>
    </message>
    <message>
        <source>O banco %1 não pode ser excluído porque ainda é usado por: %2.</source>
        <translation>Bank %1 cannot be deleted because it is still used by: %2.</translation>
    </message>
</context>
</TS>
